// Shared database routines (see U_VELOR.h).
#include "routines/U_VELOR.h"

#include "platform/db/DB.h"

namespace {

// Works on its own copy, so the caller's string is untouched. Accented letters lie outside a to z
// and stay as they are: "Ação" becomes "AçãO".
QString upperAsciiOnly(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

}  // namespace

QString GetNomeEmpresa(double empresa) {
    if (empresa <= 0) return QStringLiteral("<Todas>");
    TQuery q;
    q.DatabaseName = QStringLiteral("Data_Base");
    q.SQL.Add(QStringLiteral(
        "select RAZAO_SOCIAL NOME from VELOR_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.ParamByName(QStringLiteral("empresa")).SetAsFloat(empresa);
    q.Open();
    const QString nome = q.FieldByName(QStringLiteral("NOME")).AsString();
    q.Close();
    return upperAsciiOnly(nome);
}

// Selecting from dual, which has one row, runs the package function once and returns its value as
// a single field.
QVariant GetEmpresaAtual() {
    TQuery q;
    q.DatabaseName = QStringLiteral("Data_Base");
    q.SQL.Add(QStringLiteral("select VELOR.PKG_VELOR.Get_Empresa EMPRESA from dual"));
    q.Open();
    return QVariant(q.FieldByName(QStringLiteral("EMPRESA")).AsInteger());
}

TDateTime GetDataServidor() {
    TQuery q;
    q.DatabaseName = QStringLiteral("Data_Base");
    // The quotes keep the alias in mixed case; Oracle would otherwise fold it to DATA.
    q.SQL.Add(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    q.Open();
    const TDateTime result = q.FieldByName(QStringLiteral("Data")).AsDateTime();
    q.Close();
    return result;
}

// Pairs with InsereClausulaIn, which only adds rows: a key must be cleared here before it is
// filled with a new list, or the old values stay in it. A key without rows is no error.
void LimpaClausulaIn(int chave) {
    TQuery q;
    q.DatabaseName = QStringLiteral("Data_Base");
    q.SQL.Add(QStringLiteral("DELETE VELOR.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.ParamByName(QStringLiteral("Chave")).SetAsInteger(chave);
    q.ExecSQL();
}

void InsereClausulaIn(int chave, const QVariant& valor) {
    // The type decides two things: the column, whose text also closes the parenthesis opened in
    // the INSERT, and how the value becomes text. An int 42 gives "NUMERO ) " and "42".
    QString coluna;
    QString texto;
    switch (valor.metaType().id()) {
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::UChar:
            coluna = QStringLiteral("NUMERO ) ");
            texto = QString::number(valor.toInt());
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            coluna = QStringLiteral("NUMERO ) ");
            texto = VarToStr(valor);
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            coluna = QStringLiteral("DATA )");
            texto = VarToStr(valor);
            break;
        case QMetaType::QString:
            coluna = QStringLiteral("CARACTER ) ");
            texto = valor.toString();
            break;
        case QMetaType::QByteArray:
            coluna = QStringLiteral("CARACTER ) ");
            texto = QString::fromUtf8(valor.toByteArray());
            break;
        // Other types end here, including an invalid variant, a bool and a 64-bit integer. The
        // throw comes before the query is created, so nothing reaches the database.
        default:
            throw Exception(QStringLiteral("Tipo de dado inválido!"));
    }
    TQuery q;
    q.DatabaseName = QStringLiteral("Data_Base");
    q.SQL.Add(QStringLiteral("INSERT INTO VELOR.CLAUSULA_IN ( CHAVE , "));
    q.SQL.Add(coluna);
    q.SQL.Add(QStringLiteral("VALUES ( :CHAVE , :DADOS )"));
    q.ParamByName(QStringLiteral("CHAVE")).SetAsInteger(chave);
    // The value is bound as text whichever column was chosen, so for NUMERO and DATA the server
    // converts it to the column's type.
    q.ParamByName(QStringLiteral("DADOS")).SetAsString(texto);
    q.ExecSQL();
}

int GetEmpresaDaFilial(double empresa) {
    TQuery q;
    q.DatabaseName = QStringLiteral("data_base");
    // Two lookups joined into one: the branch table gives the owner, the company table gives the
    // code itself, and rownum = 1 keeps a single row. If branch company 5 belongs to company 1,
    // the first select yields 1 for 5; a company 1 that is no branch is found by the second select
    // alone.
    q.SQL.Add(QStringLiteral(" select codigo_empresa from ( "));
    q.SQL.Add(QStringLiteral("                   select codigo_empresa "));
    q.SQL.Add(QStringLiteral("                     from velor_fis.filial "));
    q.SQL.Add(QStringLiteral("                    where codigo_empresa_filial = :codigo_empresa "));
    q.SQL.Add(QStringLiteral("      union all "));
    q.SQL.Add(QStringLiteral("                   select codigo_empresa "));
    q.SQL.Add(QStringLiteral("                     from velor_fis.empresa "));
    q.SQL.Add(QStringLiteral("                    where codigo_empresa = :codigo_empresa "));
    q.SQL.Add(QStringLiteral(" ) where rownum = 1 "));
    q.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(empresa);
    q.Open();
    return q.FieldByName(QStringLiteral("codigo_empresa")).AsInteger();
}

QString GetParametrosBDE() {
    TQuery q;
    q.DatabaseName = QStringLiteral("data_base");
    // In LIKE only % is a wildcard here; the asterisks are literal characters of the marker.
    q.SQL.Add(QStringLiteral(
        "select * from velor.velor_session where name like '*BDE*%' order by n_value"));
    q.Open();
    TStrings lines;
    while (!q.Eof()) {
        QString name = q.FieldByName(QStringLiteral("name")).AsString();
        // The marker is dropped from the name, so a row "*BDE*LANG" with value "X" becomes the
        // line "LANG=X".
        name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        lines.Add(name + QLatin1Char('=') + q.FieldByName(QStringLiteral("c_value")).AsString());
        q.Next();
    }
    // The text is taken before the same query object is given the delete, so the result no longer
    // depends on the rows. A second call finds none of the rows already deleted.
    const QString text = lines.Text();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("delete velor.velor_session where name like '*BDE*%'"));
    q.ExecSQL();
    return text;
}
