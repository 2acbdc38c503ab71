// Shared database routines of the module: company name and logo, the connection's current
// company, the server clock, the temporary key list VELOR.CLAUSULA_IN, the company that owns
// a branch, and the connection settings the host leaves in velor.velor_session. Each routine
// runs one statement of its own on the alias Data_Base and releases its query before it
// returns; database errors propagate unchanged except where a routine says otherwise.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QImage;

#include "platform/core/FormatSettings.h"

// The company's name with a to z in capitals (other letters unchanged); "<Todas>" for a
// code <= 0 without touching the database; empty when there is no such company.
QString GetNomeEmpresa(double empresa);

// The current company's logo, or nullptr when it has none or it cannot be read. Never throws.
std::unique_ptr<QImage> GetLogotipoEmpresa();
// The logo of company EMPRESA, or nullptr when it has none or it cannot be read. Never throws.
std::unique_ptr<QImage> GetLogotipoEmpresa(double empresa);

// The current company of the connection as an int variant (0 when none).
QVariant GetEmpresaAtual();

// The database server's clock.
TDateTime GetDataServidor();

// Deletes the key list CHAVE.
void LimpaClausulaIn(int chave);

// Adds VALOR to the key list CHAVE, in the column its type selects (NUMERO, DATA or
// CARACTER). Throws Exception "Tipo de dado inválido!" for any other type, running nothing.
void InsereClausulaIn(int chave, const QVariant& valor);

// The company that owns the branch whose own company code is EMPRESA; EMPRESA itself when
// it is a company and no branch; 0 when neither.
int GetEmpresaDaFilial(double empresa);

// Reads and deletes this connection's settings rows ("*BDE*" names) and returns them as
// NAME=VALUE lines, each ended by a line break, in n_value order.
QString GetParametrosBDE();
