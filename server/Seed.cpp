// Demo data generator. Everything is derived from a fixed pseudo-random sequence, so the
// same scale always gives the same database. Entries go through on-line posting, so the
// day totals and running balances are the ones posting keeps.
#include "server/Seed.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/AtomicFile.h"
#include "server/Builder.h"
#include "server/Internal.h"
#include "server/Posting.h"

namespace server {

using namespace detail;

// Builds an uncompressed 24-bit BMP in memory: a 14-byte file header, a 40-byte information
// header, then the pixel rows. Colours are given as 0xRRGGBB. WIDTH and HEIGHT are expected to be
// positive.
std::string makeBitmap(int width, int height, std::uint32_t colour, std::uint32_t accent) {
    // A BMP row occupies a multiple of four bytes. A width of 5 needs 15 bytes of pixels and gets
    // (15 + 3) & ~3 = 16; a width of 96 needs 288 and stays at 288.
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes * height);
    // The zero fill matters: the header fields not written below (reserved words, compression,
    // palette counts) and the padding at the end of each row must be zero.
    std::string out(54 + imageSize, '\0');
    // BMP numbers are little-endian, so they are written byte by byte instead of copying the
    // host's integers.
    auto put16 = [&](size_t at, std::uint32_t v) {
        out[at] = static_cast<char>(v & 0xff);
        out[at + 1] = static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](size_t at, std::uint32_t v) {
        put16(at, v & 0xffff);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + imageSize);
    // Offset of the first pixel, the two headers together: 14 + 40 = 54. The same 54 is used for
    // the total size above and for each pixel's address below.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool border = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            // For a 96 x 48 picture the band covers x from 17 to 79 and y from 17 to 31, since
            // both comparisons are strict.
            const bool band =
                y > height / 3 && y < 2 * height / 3 && x > width / 6 && x < 5 * width / 6;
            // Points whose horizontal and vertical distances from the centre add up to less than a
            // quarter of the height. At 48 pixels high the sum must be below 12.
            const bool diamond = std::abs(x - width / 2) + std::abs(y - height / 2) < height / 4;
            std::uint32_t c = 0xffffff;
            if (border || band) c = colour;
            // Tested after the border and band, so the diamond is drawn over them.
            if (diamond) c = accent;
            const size_t at = 54 + static_cast<size_t>(y * rowBytes + x * 3);
            out[at] = static_cast<char>(c & 0xff);              // blue
            out[at + 1] = static_cast<char>((c >> 8) & 0xff);   // green
            out[at + 2] = static_cast<char>((c >> 16) & 0xff);  // red
        }
    }
    return out;
}

namespace {

// SplitMix64: a fixed, portable sequence.
class Random {
  public:
    // The whole state is this one number: equal seeds give equal sequences, and each draw shifts
    // the ones that follow. Adding or removing a draw anywhere in the generator therefore changes
    // the data after it.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    std::int64_t range(std::int64_t lo, std::int64_t hi) {
        // Both ends are included, hence the + 1: range(0, 99) takes the remainder by 100. HI must
        // not be below LO; with hi = lo - 1 the divisor would be zero.
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        // V must not be empty, or the remainder would be taken by zero. The account lists drawn
        // from here get at least one entry in buildChart at any scale.
        return v[static_cast<size_t>(next() % v.size())];
    }

  private:
    std::uint64_t m_state;
};

// The order of these name tables is part of the data: entries are chosen by index, so inserting or
// moving one changes the names generated from the same sequence.
const char* const kSurnames[] = {
    "Silva",   "Santos",     "Oliveira", "Souza",     "Rodrigues", "Ferreira", "Alves",
    "Pereira", "Lima",       "Gomes",    "Costa",     "Ribeiro",   "Martins",  "Carvalho",
    "Almeida", "Lopes",      "Soares",   "Fernandes", "Vieira",    "Barbosa",  "Rocha",
    "Dias",    "Nascimento", "Andrade",  "Moreira",   "Nunes",     "Marques",  "Machado",
    "Mendes",  "Freitas",    "Cardoso",  "Ramos",     "Gonçalves", "Teixeira", "Araújo"};
const char* const kTrades[] = {"Mercado",       "Supermercado", "Padaria",    "Restaurante",
                               "Distribuidora", "Empório",      "Lanchonete", "Atacadista",
                               "Comércio",      "Hortifruti",   "Açougue",    "Mercearia",
                               "Cantina",       "Hotel",        "Confeitaria"};
const char* const kCities[] = {"Campinas",   "Santos",     "Sorocaba",   "Ribeirão Preto",
                               "Jundiaí",    "Piracicaba", "Bauru",      "Franca",
                               "Limeira",    "Taubaté",    "Marília",    "Araraquara",
                               "São Carlos", "Americana",  "Indaiatuba", "Itu",
                               "Botucatu",   "Jaú",        "Barretos",   "Ourinhos",
                               "Assis",      "Registro",   "Lins",       "Tatuí"};

// Pads with zeros on the left and never cuts: pad(7, 4) is "0007", while pad(12345, 4) stays
// "12345". The buffer limits WIDTH to 31 characters.
std::string pad(std::int64_t n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(n));
    return buf;
}

// Check digits of a CNPJ for its first twelve digits.
std::string cnpj(std::int64_t root, int branch) {
    // Eight digits of root and four of branch make the twelve that the check digits are computed
    // from; a longer root or branch number would shift the weights and the punctuation.
    std::string d = pad(root, 8) + pad(branch, 4);
    // Weighted sum modulo 11. For 123456780001 the first sum is 222, the remainder 2 and the digit
    // 11 - 2 = 9. Remainders 0 and 1 give 0, because 11 - r would not fit in one digit. W needs a
    // weight for each character of S.
    auto digit = [&](const std::string& s, const std::vector<int>& w) {
        int sum = 0;
        for (size_t i = 0; i < s.size(); ++i) sum += (s[i] - '0') * w[i];
        const int r = sum % 11;
        return static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
    };
    d += digit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
    // The second digit covers thirteen characters, the first check digit included, so it must be
    // computed after that one is appended. In the example the sum is 237, the remainder 6 and the
    // digit 5, giving 12.345.678/0001-95.
    d += digit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) +
           "-" + d.substr(12, 2);
}

// The chart of one company: classification -> code, and the analytic accounts by role.
struct Chart {
    // Holds synthetic and analytic accounts alike, keyed by the dotted classification, with the
    // code that addAccount returned.
    std::map<std::string, std::int64_t> code;
    // Lists that Generator draws from at random. The order of banks also matters: its first
    // element is the main account used for the opening, the payroll and the transfers to the
    // closed bank.
    std::vector<std::int64_t> customers, suppliers, banks, expenses, sales, resultAccounts;
    // Account codes, 0 until buildChart fills them. An account that Generator posts to must be
    // assigned there, or its items would carry code 0.
    std::int64_t cash = 0, fixedFund = 0, goods = 0, icmsRecover = 0, icmsPayable = 0,
                 icmsOnSales = 0, pisOnSales = 0, cofinsOnSales = 0, pisPayable = 0,
                 cofinsPayable = 0, cogs = 0, salaries = 0, salariesPayable = 0, inssExpense = 0,
                 inssPayable = 0, fgtsExpense = 0, fgtsPayable = 0, depreciation = 0,
                 accumulatedDepreciation = 0, interest = 0, bankFees = 0, investment = 0,
                 investmentIncome = 0, returns = 0, retainedEarnings = 0, capital = 0, loans = 0,
                 closedBank = 0, discounts = 0;
};

// Adds accounts to one company through Builder and records their codes in the Chart. It numbers
// analytic accounts itself, so the order of calls decides each account's classification and
// reduced number. The Builder and the Chart are held by reference and must outlive it.
class ChartBuilder {
  public:
    ChartBuilder(Builder& b, std::int64_t company, Chart& chart)
        : m_b(b), m_company(company), m_chart(chart) {}

    // A grouping account: it is added with no reduced number, where analytic() always gives one.
    void synthetic(const std::string& cls, const std::string& description) {
        m_chart.code[cls] = m_b.addAccount(m_company, cls, std::nullopt, description);
        ++m_accounts;
    }
    // An analytic account under the level-4 group PARENT with the next sub-number.
    std::int64_t analytic(const std::string& parent, const std::string& description,
                          bool active = true) {
        const int n = ++m_next[parent];
        const std::string cls = parent + "." + pad(n, 4);
        // Reduced numbers run through the whole chart, not per parent: the first analytic account
        // gets 1001, the next 1002, whatever group they belong to.
        const std::int64_t code = m_b.addAccount(m_company, cls, ++m_reduced, description, active);
        m_chart.code[cls] = code;
        ++m_accounts;
        return code;
    }
    std::int64_t accounts() const { return m_accounts; }

  private:
    Builder& m_b;
    std::int64_t m_company;
    Chart& m_chart;
    std::map<std::string, int> m_next;
    std::int64_t m_reduced = 1000;
    std::int64_t m_accounts = 0;
};

// The usual five-level chart; SCALE adds customers, suppliers, banks and expense accounts.
Chart buildChart(Builder& b, std::int64_t company, int scale, Random& rnd) {
    // CH is filled through the reference CB keeps, group by group. Fixed accounts come before the
    // ones that depend on the scale, so their classifications and reduced numbers are the same at
    // every scale.
    Chart ch;
    ChartBuilder cb(b, company, ch);
    cb.synthetic("1", "ATIVO");
    cb.synthetic("1.1", "ATIVO CIRCULANTE");
    cb.synthetic("1.1.1", "DISPONÍVEL");
    cb.synthetic("1.1.1.01", "CAIXA");
    ch.cash = cb.analytic("1.1.1.01", "Caixa Geral");
    ch.fixedFund = cb.analytic("1.1.1.01", "Fundo Fixo de Caixa");
    cb.synthetic("1.1.1.02", "BANCOS CONTA MOVIMENTO");
    // Must remain the first bank added, because Generator treats banks[0] as the main account.
    ch.banks.push_back(cb.analytic("1.1.1.02", "Banco Alfa S.A. - C/C 12345-6"));
    ch.banks.push_back(cb.analytic("1.1.1.02", "Banco Cooperativo Sul - C/C 7788-0"));
    ch.banks.push_back(cb.analytic("1.1.1.02", "Banco Estadual - C/C 40021-3"));
    // Kept out of ch.banks, so the random operations never draw it. Its movement comes from
    // postYears alone, which also deactivates it.
    ch.closedBank = cb.analytic("1.1.1.02", "Banco Extinto - C/C 999-9");  // deactivated after 2023
    cb.synthetic("1.1.1.03", "APLICAÇÕES FINANCEIRAS");
    ch.investment = cb.analytic("1.1.1.03", "CDB Banco Alfa");
    // Accounts whose code is not kept in CH get no movement from Generator; they are in the chart
    // as accounts without entries.
    cb.analytic("1.1.1.03", "Fundo de Renda Fixa DI");
    cb.synthetic("1.1.2", "CRÉDITOS");
    cb.synthetic("1.1.2.01", "CLIENTES");
    // Takes sub-number 0001, so the named customers added further down start at 0002. The
    // suppliers follow the same pattern.
    ch.customers.push_back(cb.analytic("1.1.2.01", "Clientes Diversos"));
    cb.synthetic("1.1.2.02", "IMPOSTOS A RECUPERAR");
    ch.icmsRecover = cb.analytic("1.1.2.02", "ICMS a Recuperar");
    cb.analytic("1.1.2.02", "PIS a Recuperar");
    cb.analytic("1.1.2.02", "COFINS a Recuperar");
    cb.synthetic("1.1.3", "ESTOQUES");
    cb.synthetic("1.1.3.01", "MERCADORIAS");
    ch.goods = cb.analytic("1.1.3.01", "Mercadorias para Revenda");
    cb.analytic("1.1.3.01", "Material de Embalagem");
    cb.synthetic("1.2", "ATIVO NÃO CIRCULANTE");
    cb.synthetic("1.2.3", "IMOBILIZADO");
    cb.synthetic("1.2.3.01", "BENS EM OPERAÇÃO");
    cb.analytic("1.2.3.01", "Móveis e Utensílios");
    cb.analytic("1.2.3.01", "Veículos");
    cb.analytic("1.2.3.01", "Máquinas e Equipamentos");
    cb.analytic("1.2.3.01", "Computadores e Periféricos");
    cb.synthetic("1.2.3.02", "DEPRECIAÇÃO ACUMULADA");
    ch.accumulatedDepreciation = cb.analytic("1.2.3.02", "(-) Depreciação Acumulada");
    cb.synthetic("2", "PASSIVO");
    cb.synthetic("2.1", "PASSIVO CIRCULANTE");
    cb.synthetic("2.1.1", "OBRIGAÇÕES");
    cb.synthetic("2.1.1.01", "FORNECEDORES");
    ch.suppliers.push_back(cb.analytic("2.1.1.01", "Fornecedores Nacionais"));
    cb.synthetic("2.1.1.02", "OBRIGAÇÕES TRABALHISTAS");
    ch.salariesPayable = cb.analytic("2.1.1.02", "Salários a Pagar");
    ch.inssPayable = cb.analytic("2.1.1.02", "INSS a Recolher");
    ch.fgtsPayable = cb.analytic("2.1.1.02", "FGTS a Recolher");
    cb.synthetic("2.1.1.03", "OBRIGAÇÕES TRIBUTÁRIAS");
    ch.icmsPayable = cb.analytic("2.1.1.03", "ICMS a Recolher");
    ch.pisPayable = cb.analytic("2.1.1.03", "PIS a Recolher");
    ch.cofinsPayable = cb.analytic("2.1.1.03", "COFINS a Recolher");
    cb.analytic("2.1.1.03", "IRPJ a Pagar");
    cb.analytic("2.1.1.03", "CSLL a Pagar");
    cb.synthetic("2.1.1.04", "EMPRÉSTIMOS E FINANCIAMENTOS");
    ch.loans = cb.analytic("2.1.1.04", "Empréstimos Bancários");
    cb.synthetic("2.3", "PATRIMÔNIO LÍQUIDO");
    cb.synthetic("2.3.1", "CAPITAL SOCIAL");
    cb.synthetic("2.3.1.01", "CAPITAL SUBSCRITO");
    ch.capital = cb.analytic("2.3.1.01", "Capital Social");
    cb.synthetic("2.3.2", "RESERVAS");
    cb.synthetic("2.3.2.01", "RESERVAS DE LUCROS");
    cb.analytic("2.3.2.01", "Reserva Legal");
    cb.synthetic("2.3.3", "RESULTADOS ACUMULADOS");
    cb.synthetic("2.3.3.01", "LUCROS OU PREJUÍZOS ACUMULADOS");
    ch.retainedEarnings = cb.analytic("2.3.3.01", "Lucros Acumulados");
    cb.analytic("2.3.3.01", "Prejuízos Acumulados");
    cb.synthetic("3", "RECEITAS");
    cb.synthetic("3.1", "RECEITA OPERACIONAL");
    cb.synthetic("3.1.1", "RECEITA BRUTA");
    cb.synthetic("3.1.1.01", "VENDAS DE MERCADORIAS E SERVIÇOS");
    ch.sales.push_back(cb.analytic("3.1.1.01", "Venda de Mercadorias"));
    ch.sales.push_back(cb.analytic("3.1.1.01", "Prestação de Serviços"));
    cb.synthetic("3.1.1.02", "DEDUÇÕES DA RECEITA");
    ch.returns = cb.analytic("3.1.1.02", "(-) Devoluções de Vendas");
    ch.icmsOnSales = cb.analytic("3.1.1.02", "(-) ICMS sobre Vendas");
    ch.pisOnSales = cb.analytic("3.1.1.02", "(-) PIS sobre Faturamento");
    ch.cofinsOnSales = cb.analytic("3.1.1.02", "(-) COFINS sobre Faturamento");
    cb.synthetic("3.1.2", "RECEITAS FINANCEIRAS");
    cb.synthetic("3.1.2.01", "RENDIMENTOS FINANCEIROS");
    ch.investmentIncome = cb.analytic("3.1.2.01", "Rendimentos de Aplicações");
    ch.discounts = cb.analytic("3.1.2.01", "Descontos Obtidos");
    cb.synthetic("4", "CUSTOS E DESPESAS");
    cb.synthetic("4.1", "CUSTOS");
    cb.synthetic("4.1.1", "CUSTO DAS VENDAS");
    cb.synthetic("4.1.1.01", "CUSTO DAS MERCADORIAS VENDIDAS");
    ch.cogs = cb.analytic("4.1.1.01", "Custo das Mercadorias Vendidas");
    cb.synthetic("4.2", "DESPESAS OPERACIONAIS");
    cb.synthetic("4.2.1", "DESPESAS ADMINISTRATIVAS");
    cb.synthetic("4.2.1.01", "DESPESAS COM PESSOAL");
    ch.salaries = cb.analytic("4.2.1.01", "Salários e Ordenados");
    ch.inssExpense = cb.analytic("4.2.1.01", "INSS");
    ch.fgtsExpense = cb.analytic("4.2.1.01", "FGTS");
    cb.analytic("4.2.1.01", "Férias");
    cb.analytic("4.2.1.01", "13º Salário");
    cb.synthetic("4.2.1.02", "DESPESAS GERAIS");
    for (const char* d :
         {"Aluguéis", "Energia Elétrica", "Água e Esgoto", "Telefone e Internet",
          "Material de Escritório", "Manutenção e Reparos", "Combustíveis", "Honorários Contábeis"})
        ch.expenses.push_back(cb.analytic("4.2.1.02", d));
    ch.depreciation = cb.analytic("4.2.1.02", "Depreciação");
    cb.analytic("4.2.1.02", "Despesas com Telex", false);  // inactive, never used
    cb.synthetic("4.2.2", "DESPESAS FINANCEIRAS");
    cb.synthetic("4.2.2.01", "JUROS E TARIFAS");
    ch.interest = cb.analytic("4.2.2.01", "Juros Passivos");
    ch.bankFees = cb.analytic("4.2.2.01", "Tarifas Bancárias");
    cb.analytic("4.2.2.01", "IOF", false);

    // Named customers and suppliers; scale multiplies them and the expense accounts.
    const int customers = 6 + 150 * (scale - 1);
    for (int i = 0; i < customers; ++i) {
        const std::string name = std::string(kTrades[rnd.next() % std::size(kTrades)]) + " " +
                                 kSurnames[rnd.next() % std::size(kSurnames)] + " Ltda";
        ch.customers.push_back(cb.analytic("1.1.2.01", name));
    }
    const int suppliers = 5 + 150 * (scale - 1);
    for (int i = 0; i < suppliers; ++i) {
        const std::string name = std::string("Fornecedor ") +
                                 kSurnames[rnd.next() % std::size(kSurnames)] + " & " +
                                 kSurnames[rnd.next() % std::size(kSurnames)] + " S.A.";
        ch.suppliers.push_back(cb.analytic("2.1.1.01", name));
    }
    // This loop and the two after it run zero times at scale 1, which leaves the fixed chart with
    // three banks, eight general expenses and two sales accounts to draw from.
    for (int i = 0; i < 20 * (scale - 1); ++i)
        ch.banks.push_back(cb.analytic("1.1.1.02", "Banco Conveniado " + pad(i + 1, 3) + " - C/C " +
                                                       pad(rnd.range(1000, 99999), 5)));
    // The city repeats every 24 accounts and the suffix tells the rounds apart: i = 0 is "Campinas
    // 01", i = 24 is "Campinas 02" and i = 59 is "Araraquara 03".
    for (int i = 0; i < 60 * (scale - 1); ++i)
        ch.expenses.push_back(cb.analytic("4.2.1.02", std::string("Despesas Gerais - ") +
                                                          kCities[i % std::size(kCities)] + " " +
                                                          pad(i / std::size(kCities) + 1, 2)));
    for (int i = 0; i < 20 * (scale - 1); ++i)
        ch.sales.push_back(
            cb.analytic("3.1.1.01", "Venda de Mercadorias - Linha " + pad(i + 1, 3)));
    // Natures for the digital bookkeeping: equity sits inside the liabilities' group.
    for (const auto& [prefix, nature] : std::initializer_list<std::pair<const char*, const char*>>{
             {"1", "01"}, {"2", "02"}, {"2.3", "03"}, {"3", "04"}, {"4", "04"}})
        b.addNature(company, prefix, nature);
    return ch;
}

// A site posts its movement: the head office (no branch id) or a branch id.
struct Site {
    // Written as it is into the posting items, so head office movement carries no branch.
    // yearClosing turns it into a number of its own for the balance query.
    std::optional<std::int64_t> branchId;
    // Also multiplies the payroll at month end, so a site with twice the entries has payroll
    // amounts drawn on twice the scale.
    int weight;  // entries per day multiplier
};

// Produces the entries of one company, all posted through Builder. It has its own random sequence,
// separate from the one that built the chart, and its own invoice counter shared by the company's
// sites. Each entry is built with equal debits and credits, in cents. The chart is held by
// reference and must outlive the generator.
class Generator {
  public:
    Generator(Builder& b, std::int64_t company, const Chart& ch, std::uint64_t seed)
        : m_b(b), m_company(company), m_ch(ch), m_rnd(seed) {}

    // The single way to Builder for this class: it adds the company and hands over the items. An
    // ORIGIN of nullopt is an entry without origin, as in the manual adjustments.
    std::int64_t post(const std::string& day, std::optional<std::int64_t> origin,
                      const std::string& history, std::vector<PostingItem> items) {
        return m_b.post({m_company, day, origin, history, std::move(items)});
    }

    std::optional<std::int64_t> branch(const Site& s) { return s.branchId; }

    // Opening balances on the first day.
    void opening(const std::string& day, const Site& s, std::int64_t scale) {
        // The shares of 6/10, 1/10 and 3/10 add up to the whole, and a capital that is a multiple
        // of 10 divides without remainder, so the three debits equal the single credit exactly.
        const std::int64_t capital = 50'000'000 * scale;  // R$ 500.000,00 per scale unit
        post(day, 3, "Integralização de capital social",
             {{m_ch.banks[0], s.branchId, 'D', capital * 6 / 10},
              {m_ch.cash, s.branchId, 'D', capital / 10},
              {m_ch.goods, s.branchId, 'D', capital * 3 / 10},
              {m_ch.capital, s.branchId, 'C', capital}});
    }

    // One ordinary entry of a day, chosen among the usual operations.
    void ordinary(const std::string& day, const std::string& brDate, const Site& s) {
        const auto b = s.branchId;
        // The thresholds below are cumulative percentages: 28 sales, 27 receipts, 12 purchases, 12
        // payments, 10 costs, 6 expenses, 3 bank fees and 2 adjustments in a hundred. Changing one
        // limit also changes the share of the next kind.
        const std::int64_t kind = m_rnd.range(0, 99);
        if (kind < 28) {  // sale with ICMS, PIS and COFINS
            const std::int64_t v = m_rnd.range(5'000, 2'500'000);
            // Integer division drops fractions of a cent, which cannot unbalance the entry because
            // each tax is debited and credited with the same number. A sale of 10,000 cents gives
            // 1,800, 165 and 760; one of 5,000 gives a PIS of 82, not 82.5.
            const std::int64_t icms = v * 18 / 100, pis = v * 165 / 10000, cofins = v * 76 / 1000;
            const auto customer = m_rnd.pick(m_ch.customers);
            // Sales take consecutive invoice numbers across the company's sites, starting at
            // 000001. The purchase invoices further down are random numbers and may repeat.
            post(day, 1, "Venda conforme NF " + pad(++m_nf, 6) + " de " + brDate,
                 {{customer, b, 'D', v},
                  {m_rnd.pick(m_ch.sales), b, 'C', v},
                  {m_ch.icmsOnSales, b, 'D', icms},
                  {m_ch.icmsPayable, b, 'C', icms},
                  {m_ch.pisOnSales, b, 'D', pis},
                  {m_ch.pisPayable, b, 'C', pis},
                  {m_ch.cofinsOnSales, b, 'D', cofins},
                  {m_ch.cofinsPayable, b, 'C', cofins}});
        } else if (kind < 55) {  // receipt from a customer
            const std::int64_t v = m_rnd.range(5'000, 2'500'000);
            post(day, 3,
                 "Recebimento de duplicata " + pad(m_rnd.range(1, 99999), 5) + "/" +
                     pad(m_rnd.range(1, 9), 1),
                 {{m_rnd.pick(m_ch.banks), b, 'D', v}, {m_rnd.pick(m_ch.customers), b, 'C', v}});
        } else if (kind < 67) {  // purchase with ICMS credit
            const std::int64_t v = m_rnd.range(10'000, 1'800'000);
            // The tax is taken out of the goods instead of computing the net on its own, so
            // nothing is lost to rounding: 10,000 cents become 8,800 of goods and 1,200 of tax
            // against 10,000 owed.
            const std::int64_t icms = v * 12 / 100;
            post(day, 2, "Compra de mercadorias conforme NF " + pad(m_rnd.range(1, 999999), 6),
                 {{m_ch.goods, b, 'D', v - icms},
                  {m_ch.icmsRecover, b, 'D', icms},
                  {m_rnd.pick(m_ch.suppliers), b, 'C', v}});
        } else if (kind < 79) {  // payment to a supplier, sometimes with a discount
            const std::int64_t v = m_rnd.range(10'000, 1'500'000);
            // One payment in four gets a discount of 2%. The supplier is debited in full while the
            // bank pays the rest: for 10,000 cents, 9,800 leave the bank and 200 go to the
            // discounts.
            const std::int64_t disc = m_rnd.range(0, 3) == 0 ? v / 50 : 0;
            std::vector<PostingItem> items{{m_rnd.pick(m_ch.suppliers), b, 'D', v},
                                           {m_rnd.pick(m_ch.banks), b, 'C', v - disc}};
            // Without a discount the entry keeps two items, so no item of zero is posted.
            if (disc) items.push_back({m_ch.discounts, b, 'C', disc});
            post(day, 3, "Pagamento a fornecedor - título " + pad(m_rnd.range(1, 99999), 5),
                 std::move(items));
        } else if (kind < 89) {  // cost of goods sold
            const std::int64_t v = m_rnd.range(5'000, 900'000);
            post(day, 1, "Baixa de estoque pelo custo das vendas",
                 {{m_ch.cogs, b, 'D', v}, {m_ch.goods, b, 'C', v}});
        } else if (kind < 95) {  // general expense
            const std::int64_t v = m_rnd.range(1'500, 350'000);
            // One expense in three is paid in cash; only the others draw a bank.
            const bool cash = m_rnd.range(0, 2) == 0;
            post(day, 3,
                 cash ? "Pagamento de despesa em dinheiro"
                      : "Pagamento de despesa conforme documento",
                 {{m_rnd.pick(m_ch.expenses), b, 'D', v},
                  {cash ? m_ch.cash : m_rnd.pick(m_ch.banks), b, 'C', v}});
        } else if (kind < 98) {  // bank fee
            const std::int64_t v = m_rnd.range(290, 9'990);
            post(day, 3, "Tarifa bancária",
                 {{m_ch.bankFees, b, 'D', v}, {m_rnd.pick(m_ch.banks), b, 'C', v}});
        } else {  // manual adjustment without origin; the head office as branch 0
            const std::int64_t v = m_rnd.range(100, 50'000);
            // The ordinary, opening, month-end and closing entries leave the branch out for the
            // head office, while this one stores 0. The data thus holds both forms, and a reading
            // of the head office has to accept the two.
            const auto site = b ? b : std::optional<std::int64_t>(0);
            // Chooses the direction between the cash and the petty cash fund; the two conditional
            // items below swap sides together, so the entry balances either way.
            const bool toFund = m_rnd.range(0, 1) == 0;
            post(day, std::nullopt,
                 toFund ? "Ajuste manual - suprimento do fundo fixo"
                        : "Ajuste manual - devolução do fundo fixo",
                 {{toFund ? m_ch.fixedFund : m_ch.cash, site, 'D', v},
                  {toFund ? m_ch.cash : m_ch.fixedFund, site, 'C', v}});
        }
    }

    // Month-end entries: payroll, taxes paid, depreciation, interest, investment income.
    void monthEnd(const std::string& day, const std::string& monthText, const Site& s,
                  int scaleFactor) {
        const auto b = s.branchId;
        // For a factor of 2 and a draw of 2,000,000 the payroll is 4,000,000 cents, with 800,000
        // of INSS and 320,000 of FGTS as the employer's expense on top of it.
        const std::int64_t payroll = m_rnd.range(2'000'000, 6'000'000) * scaleFactor;
        const std::int64_t inss = payroll * 20 / 100, fgts = payroll * 8 / 100;
        post(day, 4, "Folha de pagamento de " + monthText,
             {{m_ch.salaries, b, 'D', payroll},
              {m_ch.salariesPayable, b, 'C', payroll},
              {m_ch.inssExpense, b, 'D', inss},
              {m_ch.inssPayable, b, 'C', inss},
              {m_ch.fgtsExpense, b, 'D', fgts},
              {m_ch.fgtsPayable, b, 'C', fgts}});
        // Settles in full the salaries credited just above, for the same site and day, so that
        // liability returns to its former balance. INSS and FGTS remain payable.
        post(day, 3, "Pagamento de salários de " + monthText,
             {{m_ch.salariesPayable, b, 'D', payroll}, {m_ch.banks[0], b, 'C', payroll}});
        const std::int64_t dep = m_rnd.range(50'000, 400'000);
        post(day, 5, "Depreciação do mês de " + monthText,
             {{m_ch.depreciation, b, 'D', dep}, {m_ch.accumulatedDepreciation, b, 'C', dep}});
        const std::int64_t income = m_rnd.range(10'000, 250'000);
        post(day, 3, "Rendimento de aplicação financeira",
             {{m_ch.investment, b, 'D', income}, {m_ch.investmentIncome, b, 'C', income}});
        const std::int64_t interest = m_rnd.range(5'000, 90'000);
        post(day, 3, "Juros sobre empréstimo bancário",
             {{m_ch.interest, b, 'D', interest}, {m_ch.loans, b, 'C', interest}});
    }

    // Closing of the result accounts into retained earnings, per site (origin 9).
    void yearClosing(int year, const std::string& day, const std::string& nextDay, const Site& s) {
        // Reads the balance of each active result account of the site, posts the opposite amount
        // to each, and puts the difference into retained earnings. It must run after the last
        // ordinary and month-end entries of the year, or their amounts would stay outside the
        // closing.
        Connection& c = m_b.connection();
        // The function receives the branch id plus one: the head office, which has no id, goes as
        // 1 and branch 1 goes as 2.
        const std::int64_t arg = s.branchId.value_or(0) + 1;
        Stmt q(c.db(),
               "SELECT CODIGO_CONTA_CONTABIL, "
               "VELOR_FIS_PKG_CONTA_CONTABIL_SALDO_ANTERIOR(CODIGO_CONTA_CONTABIL, ?, ?, "
               "NULL, NULL, NULL) FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = ? AND "
               "(CLASSIFICACAO LIKE '3.%' OR CLASSIFICACAO LIKE '4.%') AND ATIVA = 1 ORDER BY "
               "CLASSIFICACAO",
               false);
        // The balance is asked for with the first instant of the following year, while the closing
        // entry itself is dated DAY, the last day of the year.
        q.bind(1, nextDay).bind(2, arg).bind(3, m_company);
        // The items are gathered first and posted after the loop, so the closing entry does not
        // touch the balances while they are being read.
        std::vector<PostingItem> items;
        std::int64_t net = 0;
        while (q.step()) {
            // The balance arrives as a real number of currency units. Rounding to the nearest cent
            // removes the binary error that a plain cast would turn into a missing cent.
            const std::int64_t cents = std::llround(q.real(1) * 100.0);
            if (cents == 0) continue;
            // A positive balance is a debit one and is closed by a credit, a negative one by a
            // debit. A sales balance of -1,000,000 cents gets a debit of 1,000,000 and an expense
            // balance of 700,000 gets a credit of 700,000.
            items.push_back(
                {q.int64(0), s.branchId, cents > 0 ? 'C' : 'D', cents > 0 ? cents : -cents});
            net += cents;
        }
        // A site without result balances gets no closing entry.
        if (items.empty()) return;
        // NET is the sum of the closed balances, so this item restores the equality of debits and
        // credits. In the example net is -300,000, a profit, and retained earnings are credited
        // with 300,000.
        items.push_back(
            {m_ch.retainedEarnings, s.branchId, net > 0 ? 'D' : 'C', net > 0 ? net : -net});
        post(day, 9,
             "Encerramento do exercício de " + std::to_string(year) + " - apuração do resultado",
             std::move(items));
    }

    // Lets postYears draw from the same sequence as the entries, so its draws take their place
    // among them.
    Random& rnd() { return m_rnd; }
    std::int64_t bank0() const { return m_ch.banks[0]; }

  private:
    Builder& m_b;
    std::int64_t m_company;
    const Chart& m_ch;
    Random m_rnd;
    std::int64_t m_nf = 0;
};

// Indexed by month minus one.
const char* const kMonths[] = {"janeiro",  "fevereiro", "março",    "abril",
                               "maio",     "junho",     "julho",    "agosto",
                               "setembro", "outubro",   "novembro", "dezembro"};

// YEARS years of movement of one company's sites, the last one 2024. ENTRIES_PER_DAY entries
// per site and business day; every year before 2024 closed on its 31/12.
void postYears(Generator& g, const std::vector<Site>& sites, int entriesPerDay, int scale,
               int years, Connection& c, std::int64_t company, std::int64_t closedBankAccount) {
    // Movement starts on 2 January. With YEARS at 2 and 2024 as the last year, the first day is
    // 2023-01-02.
    const std::int64_t first = daysFromCivil(kDemoLastYear - years + 1, 1, 2);
    const std::int64_t last = daysFromCivil(2024, 12, 31);
    // The openings are posted before the loop, so they precede the ordinary entries of that same
    // day. Each site gets its own capital.
    for (const Site& s : sites) g.opening(isoDayFromDays(first).substr(0, 10), s, scale);
    for (std::int64_t day = first; day <= last; ++day) {
        int y, m, d;
        civilFromDays(day, y, m, d);
        const std::string iso = isoDay(y, m, d).substr(0, 10);
        const std::string br = brDay(y, m, d);
        const int weekday =
            static_cast<int>((day + 4) % 7);  // 0 = Sunday (1970-01-01 was a Thursday)
        const bool business = weekday != 0 && weekday != 6;
        if (business) {
            // Weekends have no ordinary entries, and holidays are not told apart. With one entry
            // per day, a site of weight 2 posts two and a site of weight 1 posts one.
            for (const Site& s : sites)
                for (int i = 0; i < entriesPerDay * s.weight; ++i) g.ordinary(iso, br, s);
        }
        // Movement on the bank account that is deactivated at the end of 2023 with its balance.
        if (y == 2023 && d == 15 && closedBankAccount) {
            const std::int64_t v = g.rnd().range(10'000, 200'000);
            g.post(iso, 3, "Transferência para a conta do Banco Extinto",
                   {{closedBankAccount, sites[0].branchId, 'D', v},
                    {g.bank0(), sites[0].branchId, 'C', v}});
        }
        // Month-end entries fall on the last calendar day, even on a weekend, and come after that
        // day's ordinary entries.
        if (d == daysInMonth(y, m)) {
            const std::string monthText = std::string(kMonths[m - 1]) + "/" + std::to_string(y);
            for (const Site& s : sites) g.monthEnd(iso, monthText, s, s.weight);
            // The order counts: the December month-end entries of all sites are already posted,
            // then each site is closed, then the bank account is deactivated, and the books are
            // closed last. The last demo year is left open.
            if (y < kDemoLastYear && m == 12) {
                const std::string next = std::to_string(y + 1) + "-01-01 00:00:00";
                for (const Site& s : sites) g.yearClosing(y, iso, next, s);
                if (closedBankAccount && y == 2023)
                    c.exec(
                        "UPDATE VELOR_FIS_CONTA_CONTABIL SET ATIVA = 0 WHERE CODIGO_CONTA_CONTABIL "
                        "= " +
                        std::to_string(closedBankAccount));
                // Closes the books up to the same date the closing entries carry, so it has to
                // follow every posting of the year.
                Builder(c).closeBooks(company, std::to_string(y) + "-12-31");
            }
        }
    }
}

// The first column of the first row, or 0 when the statement returns no row.
std::int64_t countOf(Connection& c, const std::string& sql) {
    Stmt st(c.db(), sql, false);
    return st.step() ? st.int64(0) : 0;
}

}  // namespace

// Fills an empty database within one transaction: companies, branches and grants, fiscal years,
// releases and messages, then the chart and movement of companies 1, 6 and 5. Branches must exist
// before the movement that names them, and each chart before its generator. On an exception
// nothing of it remains.
SeedCounts seed(Connection& c, const SeedOptions& options) {
    // Zero and negative values count as 1, for the scale and for the years alike.
    const int scale = std::max(1, options.scale);
    const int years = std::max(1, options.years);
    // Checked before the transaction begins, so a refusal leaves nothing to undo.
    if (countOf(c, "SELECT COUNT(*) FROM VELOR_FIS_EMPRESA") != 0)
        throw DbError(
            "O banco de dados já tem empresas: os dados de demonstração exigem um banco vazio");
    // A negative cache size is in KiB for SQLite: 131072 KiB are 128 MiB.
    c.exec("PRAGMA cache_size = -131072");
    c.exec("BEGIN");
    try {
        Builder b(c);
        // Used for the chart of company 1 only. The scale goes into the seed, so each scale has
        // its own sequence of names.
        Random rnd(0x5eed0000ULL + static_cast<std::uint64_t>(scale));
        b.addUser("CONTADOR", "Contador Externo");

        // The group: head office 1, branches 1 and 2 (companies 2 and 3), the affiliated
        // company 4 (a default branch of its own, so that it can be reported), an inactive
        // branch 9; more branches with the scale.
        b.addCompany(1, "Boa Mesa Comércio de Alimentos Ltda", cnpj(12345678, 1), "110.042.490.114",
                     makeBitmap(96, 48, 0x1f4e79, 0xf2a900));
        b.addCompany(2, "Boa Mesa Comércio de Alimentos Ltda - Filial Campinas", cnpj(12345678, 2),
                     "244.118.775.110", makeBitmap(96, 48, 0x1f4e79, 0xf2a900));
        b.addCompany(3, "Boa Mesa Comércio de Alimentos Ltda - Filial Santos", cnpj(12345678, 3),
                     "633.402.118.119");
        b.addCompany(4, "Rota Sul Transportes e Logística S.A.", cnpj(45678901, 1),
                     "407.220.315.117", makeBitmap(80, 40, 0x2e7d32, 0xffffff));
        b.addCompany(5, "Aço Forte Indústria Metalúrgica Ltda", cnpj(23456789, 1),
                     "286.119.401.112", makeBitmap(80, 40, 0x8b0000, 0xc0c0c0));
        b.addCompany(6, "Vale Verde Agropecuária Ltda", cnpj(34567890, 1), "535.008.117.113",
                     makeBitmap(64, 64, 0x33691e, 0xffeb3b));
        b.addCompany(7, "Vale Verde Agropecuária Ltda - Filial Ribeirão Preto", cnpj(34567890, 2),
                     "582.334.901.110");
        b.addCompany(9, "Boa Mesa Comércio de Alimentos Ltda - Filial Sorocaba (encerrada)",
                     cnpj(12345678, 4), "669.551.320.118");
        b.addBranch({1, 2, 1, true, true, false, 1});
        b.addBranch({1, 3, 2, true, false, false, 2});
        b.addBranch({1, 4, 3, true, true, true, 3});
        b.addBranch({1, 9, 4, false, false, false, 4});
        b.addBranch({6, 7, 1, true, true, false, 5});
        // The ids 1, 2 and 3 here, and 5 for company 6 further down, are literals that must stay
        // the ids of the branches added above; check them when adding or moving one. The closed
        // branch of company 9 is left out and so has no movement.
        std::vector<Site> mainSites{{std::nullopt, 2}, {1, 1}, {2, 1}, {3, 1}};
        // Two more branches for each step of the scale: none at 1, two at 2, four at 3. Their
        // companies are numbered from 100, away from the fixed ones.
        const int extraBranches = scale > 1 ? 2 * scale - 2 : 0;
        for (int i = 0; i < extraBranches; ++i) {
            const std::int64_t company = 100 + i;
            const std::string city = kCities[static_cast<size_t>(i) % std::size(kCities)];
            b.addCompany(
                company,
                "Boa Mesa Comércio de Alimentos Ltda - Filial " + city + " " + pad(i + 1, 2),
                cnpj(12345678, 10 + i), pad(100 + i, 3) + ".000.000.110");
            // These branches use the id that addBranch returns, unlike the fixed ones.
            const std::int64_t id = b.addBranch({1, company, 10 + i, true, false, false, 10 + i});
            mainSites.push_back({id, 1});
            b.grant("VELOR", company);
        }
        for (std::int64_t company : {1, 2, 3, 4, 6, 7, 9}) b.grant("VELOR", company);
        for (std::int64_t company : {1, 5}) b.grant("CONTADOR", company);

        // Fiscal years with book data.
        for (std::int64_t company : {1, 5, 6}) {
            // Covers the years before 2023 only. The rows for 2023 and 2024 are added below
            // whatever the number of years, so with one or two years this loop does not run.
            for (int y = kDemoLastYear - years + 1; y < 2023; ++y) {
                const std::string ano = std::to_string(y);
                // The number that is 11 + company in 2023 goes down by one for each earlier year
                // and stops at 1. For company 1 it is 12 in 2023, 11 in 2022 and 1 in 2012, and
                // would be 0 in 2011 without the limit.
                b.addFiscalYear({company, ano + "-01-01", ano + "-12-31",
                                 std::max<std::int64_t>(1, 11 + company + y - 2023), 248 + company,
                                 "Maria Aparecida dos Santos", "1SP234567/O-8",
                                 "João Carlos Pereira", "123.456.789-09"});
            }
            b.addFiscalYear({company, "2023-01-01", "2023-12-31", 11 + company, 248 + company,
                             "Maria Aparecida dos Santos", "1SP234567/O-8", "João Carlos Pereira",
                             "123.456.789-09"});
            b.addFiscalYear({company, "2024-01-01", "2024-12-31", 12 + company, 36 + company,
                             "Maria Aparecida dos Santos", "1SP234567/O-8", "Ana Beatriz Nogueira",
                             "987.654.321-00"});
        }

        // Closing releases: one reprocessed in February, one pending in March 2024.
        b.addClosingRelease(1, "2024-02-09", "2024-02-12");
        b.addClosingRelease(1, "2024-03-15");

        // Messages for the usual engine errors.
        b.addMessage("ORA-00001", "", "Registro já cadastrado. Verifique os dados informados.");
        b.addMessage("ORA-12899", "",
                     "Valor informado maior que o tamanho permitido para o campo.");
        b.addMessage("ORA-01438", "",
                     "Valor numérico maior que a precisão permitida para o campo.");
        b.addMessage("ORA-02292", "",
                     "Registro não pode ser excluído: existem registros dependentes.");
        b.addMessage("ORA-02291", "", "Registro relacionado não encontrado.");
        b.addMessage("ORA-01400", "", "Campo obrigatório não informado.");
        b.addMessage("ORA-01722", "", "Número inválido.");
        b.addMessage("ORA-00054", "",
                     "Registro em uso por outro usuário. Tente novamente em instantes.");
        b.addMessage("", "CTB_ONLINE",
                     "Lançamento contábil inconsistente: o lançamento não foi gravado.");

        // Charts and movement.
        Chart main = buildChart(b, 1, scale, rnd);
        // A stream of its own, apart from RND: a change in how many names the chart draws does not
        // alter the movement's random draws, except where a longer account list changes what a
        // draw selects.
        Generator g1(b, 1, main, 0xb0a3e5aULL + static_cast<std::uint64_t>(scale));
        // Grows with the square of the scale, rounded to the nearest integer: 24 hundredths at
        // scale 1 become 0 and are raised to 1, scale 2 gives 1, scale 3 gives 2 and scale 10
        // gives 24.
        const int perDay = std::max(1, (scale * scale * 24 + 50) / 100);
        postYears(g1, mainSites, perDay, scale, years, c, 1, main.closedBank);

        // Companies 6 and 5 use fixed seeds and scale 1, so the scale of the run does not change
        // their charts or amounts. They pass 0 as the closed bank account, so theirs stays without
        // movement and active.
        Random rnd6(0x6);
        Chart agro = buildChart(b, 6, 1, rnd6);
        Generator g6(b, 6, agro, 0x66ULL);
        postYears(g6, {{std::nullopt, 1}, {5, 1}}, 1, 1, years, c, 6, 0);

        Random rnd5(0x5);
        Chart steel = buildChart(b, 5, 1, rnd5);
        Generator g5(b, 5, steel, 0x55ULL);
        postYears(g5, {{std::nullopt, 1}}, 1, 1, years, c, 5, 0);

        c.exec("COMMIT");
    } catch (...) {
        // Called directly and its result ignored, so a failing rollback cannot replace the
        // exception that is being passed on.
        sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Collects the planner's statistics once the tables have their final contents.
    c.exec("ANALYZE");
    // The counts are read back from the tables instead of being added up while generating.
    return readSeedCounts([&c](const std::string& sql) { return countOf(c, sql); });
}

// Takes the way of running a count as a parameter, so it needs no Connection: any function that
// turns a statement into a number will do. The "main" counts are those of company 1.
SeedCounts readSeedCounts(const std::function<std::int64_t(const std::string& sql)>& countOf) {
    SeedCounts n;
    n.companies = countOf("SELECT COUNT(*) FROM VELOR_FIS_EMPRESA");
    n.branches = countOf("SELECT COUNT(*) FROM VELOR_FIS_FILIAL");
    n.accounts = countOf("SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL");
    n.entries = countOf("SELECT COUNT(*) FROM VELOR_FIS_LANCAMENTO_CONTABIL");
    n.items = countOf("SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL");
    n.mainAccounts =
        countOf("SELECT COUNT(*) FROM VELOR_FIS_CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1");
    n.mainBranches =
        countOf("SELECT COUNT(*) FROM VELOR_FIS_FILIAL WHERE CODIGO_EMPRESA = 1 AND ATIVO = 1");
    // The join is needed because the company is taken from the entry, not from the item.
    n.mainItems = countOf(
        "SELECT COUNT(*) FROM VELOR_FIS_ITEM_LANCAMENTO_CONTABIL I JOIN "
        "VELOR_FIS_LANCAMENTO_CONTABIL L "
        "ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL WHERE L.CODIGO_EMPRESA = 1");
    return n;
}

namespace {

namespace fs = std::filesystem;

// The files SQLite may keep beside a database: rollback journal, write-ahead log and its
// shared-memory index.
const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// The processes other than this one that have FILE (or its journal, log or log index)
// open, as "PID (program)", from /proc; processes of other users this one may not look
// into are not seen.
std::vector<std::string> processesHolding(const std::string& file) {
    // Files are compared by device and inode, not by name, so a program that opened the database
    // through a link or another path is found too.
    std::vector<std::pair<dev_t, ino_t>> ids;
    for (const std::string& name : {file, file + "-journal", file + "-wal", file + "-shm"}) {
        struct stat st {};
        // A file that does not exist is left out; a database in rollback mode normally has no log.
        if (::stat(name.c_str(), &st) == 0) ids.emplace_back(st.st_dev, st.st_ino);
    }
    std::vector<std::string> found;
    if (ids.empty()) return found;
    std::error_code ec;
    const std::string self = std::to_string(::getpid());
    // When /proc cannot be opened the loop has nothing to visit and the result is empty, the same
    // as when nobody holds the file.
    for (const fs::directory_entry& proc : fs::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename().string();
        // Only the numeric entries of /proc are processes. This process is skipped, so its own
        // handles do not count as another program's.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit) || pid == self) continue;
        std::error_code fdError;
        for (const fs::directory_entry& fd : fs::directory_iterator(proc.path() / "fd", fdError)) {
            struct stat st {};
            // Following the descriptor's link gives the identity of the open file itself. A
            // descriptor closed in the meantime fails here and is passed over.
            if (::stat(fd.path().c_str(), &st) != 0) continue;
            if (std::find(ids.begin(), ids.end(), std::make_pair(st.st_dev, st.st_ino)) ==
                ids.end())
                continue;
            std::string comm;
            // The program's name is only for the message: if it cannot be read, the process is
            // listed by its number alone.
            if (FILE* f = std::fopen((proc.path() / "comm").c_str(), "r")) {
                char buf[64] = {};
                if (std::fgets(buf, sizeof buf, f)) comm = buf;
                std::fclose(f);
            }
            while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) comm.pop_back();
            found.push_back(pid + (comm.empty() ? "" : " (" + comm + ")"));
            // Leaves the descriptors of this process, so a program holding both the database and
            // its log is listed once.
            break;
        }
    }
    return found;
}

// Refuses FILE while another process has it open: replacing it would take the books from
// under that program (also an idle one, which holds no lock) and lose what it writes.
void refuseWhileOpen(const std::string& file) {
    // The processes are joined into one list for the message, such as "812 (sqlite3), 977".
    const std::vector<std::string> holders = processesHolding(file);
    if (holders.empty()) return;
    std::string list;
    for (const std::string& h : holders) list += (list.empty() ? "" : ", ") + h;
    throw DbError("O banco de dados \"" + file +
                  "\" está em uso por outro programa e não foi substituído (processo " + list +
                  "): feche os programas que o usam e tente de novo.");
}

// The old database held against every other program while the new file takes its name:
// an exclusive transaction, which waits for no writer (and, in rollback mode, no reader).
// Its journal mode is left as it is, so that a seed stopped at any moment leaves the old
// books as they were. Throws DbError when another program holds a lock on it. A file that
// is not a database, or one this user may only read, is not held: it is simply replaced.
class OldDatabaseHold {
  public:
    // On return the object either holds the exclusive transaction or, with m_db null, holds
    // nothing. Where the constructor throws, the destructor does not run, so each failing path
    // calls release() first.
    explicit OldDatabaseHold(const std::string& file) {
        std::error_code ec;
        // With no old file there is nothing to hold.
        if (!fs::is_regular_file(file, ec)) return;
        // Opened without the create flag, so this cannot make an empty database. SQLite may leave
        // a handle even when the opening fails, hence the release.
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            release();
            return;
        }
        sqlite3_extended_result_codes(m_db, 1);
        // Waits up to two seconds for a lock that is about to be freed before reporting the file
        // as in use.
        sqlite3_busy_timeout(m_db, 2000);
        // The SELECT makes SQLite read the file's schema, so a file that is not a database shows
        // itself here. If BEGIN fails the SELECT is not run, and the error read below belongs to
        // BEGIN.
        if (exec("BEGIN EXCLUSIVE") && exec("SELECT count(*) FROM sqlite_master")) return;
        // Extended codes keep the primary code in the low byte, and the comparisons below use
        // primary codes. Code and message must both be taken before release() closes the handle
        // they come from.
        const int rc = sqlite3_errcode(m_db) & 0xff;
        const std::string detail = sqlite3_errmsg(m_db);
        release();
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw DbError("O banco de dados \"" + file +
                          "\" está em uso por outro programa e não foi substituído: feche os "
                          "programas que o usam e tente de novo.\nDetalhe técnico: " +
                          detail);
        // Not a database, or one this user may only read: nothing to hold; the rename
        // below replaces it or says why it cannot.
        if (rc == SQLITE_NOTADB || rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) return;
        throw DbError("Não foi possível substituir \"" + file + "\": " + detail);
    }
    ~OldDatabaseHold() { release(); }
    // A copy would close the same handle twice.
    OldDatabaseHold(const OldDatabaseHold&) = delete;
    OldDatabaseHold& operator=(const OldDatabaseHold&) = delete;

  private:
    bool exec(const char* sql) {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    void release() {
        if (m_db) sqlite3_close_v2(m_db);  // an open transaction is rolled back: it wrote nothing
        // Cleared so that the destructor, running after an explicit release, does not close it
        // again.
        m_db = nullptr;
    }
    sqlite3* m_db = nullptr;
};

}  // namespace

// Generates into a temporary file and gives it the target's name only at the end, so a failure
// during generation leaves the old database in place. The order is: settle the target, refuse
// unsuitable names and files in use, generate, check again, hold the old file, remove its side
// files, rename. Errors of the file replacement are reported as DbError.
SeedCounts seedFile(const std::string& file, const SeedOptions& options, bool replace) {
    // Always throws, so the code after a catch block that calls it is reached only when the step
    // succeeded.
    auto fail = [&](const std::string& reason) {
        throw DbError("Não foi possível gravar \"" + file + "\": " + reason);
    };
    // A link is written through to its file; a device, a FIFO or a folder is refused.
    std::string target;
    try {
        target = atomicfile::writeTarget(file);
    } catch (const atomicfile::Error& e) {
        fail(e.reason);
    }
    // The journal, log or log index of a database beside it is part of those books: a new
    // database in its place would lose what it still holds for them.
    for (const char* suffix : kSideSuffixes) {
        const std::string side(suffix);
        // The name must be longer than the suffix, so that a database name is left once it is cut.
        // For "books.db-wal" the remainder is "books.db".
        if (target.size() <= side.size() ||
            target.compare(target.size() - side.size(), side.size(), side) != 0)
            continue;
        const std::string books = target.substr(0, target.size() - side.size());
        std::error_code ec;
        // The name alone is not refused: only when the database it would belong to exists.
        if (fs::is_regular_file(books, ec))
            fail("é o arquivo " + side + " do banco de dados \"" + books +
                 "\", parte dele; nada foi gravado. Informe outro arquivo.");
    }
    std::error_code ec;
    // Without REPLACE an existing target is refused before anything is opened or created.
    if (fs::exists(target, ec) && !replace)
        throw DbError("O arquivo \"" + file + "\" já existe (use --force para substituí-lo)");
    refuseWhileOpen(target);  // refused before the work when the old file is in use
    // A temporary that takes the lock and lets it go at once. It reports a locked database before
    // the long generation; the hold that protects the replacement is taken further down.
    OldDatabaseHold{target};
    // The new file beside the old one, with the journal and logs SQLite may keep beside it;
    // removed if the seed fails, is interrupted or stopped by a signal.
    std::optional<atomicfile::Replacement> tmp;
    try {
        // The side suffixes are passed along so that the temporary's own journal and logs are
        // cleaned up with it.
        tmp.emplace(target,
                    std::vector<std::string>(std::begin(kSideSuffixes), std::end(kSideSuffixes)));
    } catch (const atomicfile::Error& e) {
        fail(e.reason);
    }
    SeedCounts counts;
    {
        // The braces matter: the connection goes out of scope here, before the file is renamed.
        OpenOptions o;
        o.create = true;
        auto c = Connection::open(tmp->name(), o);
        // One transaction into a file nobody else sees yet: the journal stays in memory
        // (nothing is left beside the file when the process is killed) and the file is
        // synced once, when it takes the target's place.
        c->exec("PRAGMA journal_mode = MEMORY");
        // Both settings come before seed(), which opens the transaction; SQLite does not change
        // them inside one.
        c->exec("PRAGMA synchronous = OFF");
        counts = seed(*c, options);
        // The finished file readers and writers share: in write-ahead-log mode.
        c->exec("PRAGMA journal_mode = WAL");
    }
    // Generation can take long, and another program may have opened the old file since the first
    // check.
    refuseWhileOpen(target);
    // Held until the function returns, so it covers both the removal of the side files and the
    // rename.
    const OldDatabaseHold hold(target);
    // A journal or log left by a killed writer of the old file would be played back onto
    // the new one at its first opening: they go before the new file takes the name.
    for (const char* suffix : kSideSuffixes) {
        // A missing side file is not an error for remove(), so EC is set only when an existing one
        // could not be deleted. In that case the new file does not take the name.
        fs::remove(target + suffix, ec);
        if (ec) fail(ec.message());
    }
    try {
        tmp->commit();
    } catch (const atomicfile::Error& e) {
        fail(e.reason);
    }
    return counts;
}

}  // namespace server
