// Small functions that build a database for tests and for the demo data: users, grants,
// companies, branches, accounts, fiscal years, closed periods, closing releases, messages
// and posted entries. Plain C++; every function throws DbError on an engine error.
// Exported: server::Builder and its row structs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/Connection.h"
#include "server/Posting.h"

namespace server {

struct FiscalYear {
    std::int64_t company = 0;
    std::string start;                       // DATA_INICIO, "YYYY-MM-DD"
    std::string end;                         // DATA_FINAL, "YYYY-MM-DD"
    std::optional<std::int64_t> bookNumber;  // NUMERO_LIVRO
    std::optional<std::int64_t> lastPage;    // ULTIMA_PAGINA
    std::string accountantName;              // CONTADOR_NOME
    std::string accountantCrc;               // CONTADOR_CRC
    std::string directorName;                // DIRETOR_NOME
    std::string directorCpf;                 // DIRETOR_CPF
};

struct BranchRow {
    std::int64_t owner = 0;          // CODIGO_EMPRESA: the head-office company
    std::int64_t branchCompany = 0;  // CODIGO_EMPRESA_FILIAL: the branch's own company
    std::int64_t code = 0;           // CODIGO_FILIAL: the code the user types
    bool active = true;              // ATIVO
    bool standard = false;           // PADRAO
    bool affiliated = false;         // COLIGADA
    std::optional<std::int64_t> id;  // ID_FILIAL; none = next free id
};

class Builder {
  public:
    explicit Builder(Connection& connection) : m_c(connection) {}

    // A user who may connect (upper-cased).
    void addUser(const std::string& user, const std::string& name = {});
    // Lets USER see COMPANY (VELOR.EMPRESAS_PERMITIDAS).
    void grant(const std::string& user, std::int64_t company);
    // A company; LOGO holds the bytes of a BMP or PNG image, empty for none (NULL).
    void addCompany(std::int64_t code, const std::string& name, const std::string& cnpj = {},
                    const std::string& stateRegistration = {}, const std::string& logo = {});
    // A branch row; returns its ID_FILIAL.
    std::int64_t addBranch(const BranchRow& branch);
    // An account of COMPANY's chart; CONTA is the reduced number (none = NULL). Returns
    // its CODIGO_CONTA_CONTABIL.
    std::int64_t addAccount(std::int64_t company, const std::string& classification,
                            std::optional<std::int64_t> reducedNumber,
                            const std::string& description, bool active = true);
    // The nature (01 ativo ... 09 outras) of COMPANY's accounts whose classification
    // begins with PREFIX, for the digital bookkeeping.
    void addNature(std::int64_t company, const std::string& prefix, const std::string& nature);
    void addFiscalYear(const FiscalYear& year);
    // Closes the company's books through DAY (inclusive): no posting on or before it.
    void closeBooks(std::int64_t company, const std::string& day);
    // A closing release of DAY; pending until reprocessed (REPROCESSED = day it was).
    void addClosingRelease(std::int64_t company, const std::string& day,
                           const std::string& reprocessedOn = {});
    // A user-facing message for raw errors containing the ORA code and/or the key words
    // (either may be empty, not both).
    void addMessage(const std::string& oraCode, const std::string& keyWords,
                    const std::string& text);
    // Posts an entry (see server::post).
    std::int64_t post(const JournalEntry& entry) { return server::post(m_c, entry); }

    Connection& connection() const { return m_c; }

  private:
    Connection& m_c;
};

// "YYYY-MM-DD" -> "YYYY-MM-DD 00:00:00"; throws DbError on an invalid date.
std::string isoDate(const std::string& day);

}  // namespace server
