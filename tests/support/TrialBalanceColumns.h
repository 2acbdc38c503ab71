// The trial balance statement's columns (Q_Relatorio), in order: the rows of its workbook
// sheet carry them all.
#pragma once

#include <QStringList>

namespace testsupport {

// Fixes the 21 column names of the statement and their order in one constant, so that tests can
// share a single expected list. Position matters as much as spelling: indexOf gives the zero-based
// place of a name, with CLASSIFICACAO at 0, SALDO_ATUAL at 7 and USUARIO at 20, and inserting or
// moving a name shifts those after it. As an inline variable it is one object for the whole
// program, whichever sources include it.
inline const QStringList kTrialBalanceColumns = {"CLASSIFICACAO",
                                                 "CONTA",
                                                 "DESCRICAO",
                                                 "SALDO_ANTERIOR",
                                                 "SIGLA_SALDO_ANTERIOR",
                                                 "MOVIMENTO",
                                                 "SIGLA_MOVIMENTO",
                                                 "SALDO_ATUAL",
                                                 "SIGLA_SALDO_ATUAL",
                                                 "ORDEM",
                                                 "VALOR_DEBITO",
                                                 "VALOR_CREDITO",
                                                 "NIVEL",
                                                 "P_ENCERRAMENTO",
                                                 "P_TITULO",
                                                 "P_IMPRIMIR_TEXTO",
                                                 "P_EMPRESA",
                                                 "P_CNPJ",
                                                 "P_INSCRICAO_ESTADUAL",
                                                 "P_REFERENCIA",
                                                 "USUARIO"};

}  // namespace testsupport
