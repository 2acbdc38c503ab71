// Fixture and demo-data builder: one insert per function, on the connection's tables.
#include "server/Builder.h"

#include <cctype>

#include "server/Internal.h"

namespace server {

using namespace detail;

// Parsing to numbers and writing them back gives every stored date one fixed-width form, so
// comparing the texts also compares the dates. The closing, release and fiscal year functions all
// pass their days through here.
std::string isoDate(const std::string& day) {
    int y, m, d;
    if (!parseIsoDay(day, y, m, d)) throw DbError("ORA-01858: data inválida ('" + day + "')");
    return isoDay(y, m, d);
}

// Works byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which bytes of accented UTF-8 letters can be. addUser and grant both use it, so
// their user keys match.
static std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Stores an empty text as NULL, as Oracle does; SQLite would keep the two apart. NULL is bound
// explicitly rather than skipped because SQLite keeps a statement's bindings through a reset, and
// an earlier value could otherwise remain.
static void bindText(Stmt& st, int i, const std::string& v) {
    if (v.empty())
        st.bindNull(i);
    else
        st.bind(i, v);
}

void Builder::addUser(const std::string& user, const std::string& name) {
    Stmt& st = m_c.impl().cached("INSERT INTO VELOR_USUARIO(USUARIO, NOME) VALUES(?, ?)");
    // Without a name, the upper-cased user code serves as the name: "ana" alone is stored as "ANA"
    // in both columns.
    st.bind(1, upper(user)).bind(2, name.empty() ? upper(user) : name).run();
}

void Builder::grant(const std::string& user, std::int64_t company) {
    // OR IGNORE skips a row that would break a uniqueness constraint instead of raising an error.
    Stmt& st = m_c.impl().cached(
        "INSERT OR IGNORE INTO VELOR_USUARIO_EMPRESA(USUARIO, CODIGO_EMPRESA) VALUES(?, ?)");
    st.bind(1, upper(user)).bind(2, company).run();
}

void Builder::addCompany(std::int64_t code, const std::string& name, const std::string& cnpj,
                         const std::string& stateRegistration, const std::string& logo) {
    Stmt& st = m_c.impl().cached(
        "INSERT INTO VELOR_FIS_EMPRESA(CODIGO_EMPRESA, RAZAO_SOCIAL, CGC, INSCRICAO_ESTADUAL, "
        "LOGOTIPO) "
        "VALUES(?, ?, ?, ?, ?)");
    st.bind(1, code).bind(2, name);
    bindText(st, 3, cnpj);
    bindText(st, 4, stateRegistration);
    st.bindBlob(5, logo).run();
}

std::int64_t Builder::addBranch(const BranchRow& b) {
    Stmt& st = m_c.impl().cached(
        "INSERT INTO VELOR_FIS_FILIAL(ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, "
        "CODIGO_FILIAL, ATIVO, "
        "PADRAO, COLIGADA) VALUES(?, ?, ?, ?, ?, ?, ?)");
    // An id that is not given is bound as NULL, which leaves the choice of number to SQLite. The
    // flags are widened to integers and stored as 0 or 1.
    st.bind(1, b.id)
        .bind(2, b.owner)
        .bind(3, b.branchCompany)
        .bind(4, b.code)
        .bind(5, std::int64_t(b.active))
        .bind(6, std::int64_t(b.standard))
        .bind(7, std::int64_t(b.affiliated))
        .run();
    // SQLite holds this value per connection and each successful insert changes it, so it must be
    // read before anything else is inserted on the connection.
    return sqlite3_last_insert_rowid(m_c.db());
}

std::int64_t Builder::addAccount(std::int64_t company, const std::string& classification,
                                 std::optional<std::int64_t> reducedNumber,
                                 const std::string& description, bool active) {
    Stmt& st = m_c.impl().cached(
        "INSERT INTO VELOR_FIS_CONTA_CONTABIL(CODIGO_EMPRESA, CLASSIFICACAO, CONTA, DESCRICAO, "
        "ATIVA) "
        "VALUES(?, ?, ?, ?, ?)");
    st.bind(1, company).bind(2, classification).bind(3, reducedNumber).bind(4, description);
    st.bind(5, std::int64_t(active)).run();
    return sqlite3_last_insert_rowid(m_c.db());
}

void Builder::addFiscalYear(const FiscalYear& f) {
    Stmt& st = m_c.impl().cached(
        "INSERT INTO VELOR_FIS_CONFIGURACAO_EXERCICIO(CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL, "
        "NUMERO_LIVRO, "
        "ULTIMA_PAGINA, CONTADOR_NOME, CONTADOR_CRC, DIRETOR_NOME, DIRETOR_CPF) VALUES(?, ?, ?, ?, "
        "?, ?, ?, ?, ?)");
    // Both dates are converted before the statement runs, so an invalid one throws and no row is
    // inserted. The order of start and end is not compared here.
    st.bind(1, f.company)
        .bind(2, isoDate(f.start))
        .bind(3, isoDate(f.end))
        .bind(4, f.bookNumber)
        .bind(5, f.lastPage);
    bindText(st, 6, f.accountantName);
    bindText(st, 7, f.accountantCrc);
    bindText(st, 8, f.directorName);
    bindText(st, 9, f.directorCpf);
    st.run();
}

void Builder::addNature(std::int64_t company, const std::string& prefix,
                        const std::string& nature) {
    Stmt& st = m_c.impl().cached(
        "INSERT INTO VELOR_FIS_NATUREZA_CONTA(CODIGO_EMPRESA, PREFIXO, NATUREZA) VALUES(?, ?, ?)");
    // The nature is passed as text, so a code such as "01" reaches the statement with its leading
    // zero.
    st.bind(1, company).bind(2, prefix).bind(3, nature).run();
}

void Builder::closeBooks(std::int64_t company, const std::string& day) {
    // On a uniqueness conflict OR REPLACE deletes the old row and inserts the new one. The two
    // days are not compared, so an earlier day can replace a later one.
    Stmt& st = m_c.impl().cached(
        "INSERT OR REPLACE INTO VELOR_FIS_FECHAMENTO_CONTABIL(CODIGO_EMPRESA, DATA_FECHAMENTO) "
        "VALUES(?, ?)");
    st.bind(1, company).bind(2, isoDate(day)).run();
}

void Builder::addClosingRelease(std::int64_t company, const std::string& day,
                                const std::string& reprocessedOn) {
    Stmt& st = m_c.impl().cached(
        "INSERT INTO VELOR_FIS_LIBERACAO_FECHAMENTO(CODIGO_EMPRESA, DATA, DATA_REPROCESSAMENTO) "
        "VALUES(?, ?, ?)");
    st.bind(1, company).bind(2, isoDate(day));
    // NULL is what marks a release as pending. The empty case is split off first because isoDate
    // accepts only a valid day.
    if (reprocessedOn.empty())
        st.bindNull(3);
    else
        st.bind(3, isoDate(reprocessedOn));
    st.run();
}

void Builder::addMessage(const std::string& oraCode, const std::string& keyWords,
                         const std::string& text) {
    Stmt& st = m_c.impl().cached(
        "INSERT INTO VELOR_MENSAGEM_ERRO(CODIGO_ERRO, PALAVRA_CHAVE, MENSAGEM) VALUES(?, ?, ?)");
    // An empty code or key word becomes NULL, so a criterion that was not given is stored as
    // absent rather than as an empty text.
    bindText(st, 1, oraCode);
    bindText(st, 2, keyWords);
    st.bind(3, text).run();
}

}  // namespace server
