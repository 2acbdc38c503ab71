// Oracle dialect: tokenizer, a tree of parenthesised groups, and the rewrites that turn
// the module's Oracle statements into SQLite or PostgreSQL SQL (see OracleDialect.h).
#include "platform/db/OracleDialect.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "platform/db/DB.h"
#include "platform/db/OracleFunctions.h"

namespace oracle {
namespace {

// The engine of the statement being translated.
thread_local Target g_target = Target::SQLite;

// Tests for "not SQLite" so that the read-only server session takes the same rewrites as the
// ordinary one; what differs there is added by pgTable and toReadOnlySession.
bool onPostgres() { return g_target != Target::SQLite; }
// The names of the database's objects.
thread_local const Catalog* g_catalog = nullptr;
// Its bind variable names, in order ($1, $2, ... on PostgreSQL).
thread_local const QStringList* g_params = nullptr;

[[noreturn]] void unsupported(const QString& construct) {
    throw EDatabaseError(QStringLiteral("Construção SQL não suportada: %1").arg(construct));
}

// The kinds appear in stages: tokenize makes the kinds up to Op, mergeNames turns dotted names,
// SYSDATE and USER into Name, and buildTree makes Group. A pass that looks for a Name or a Group
// must run after the stage that creates it.
enum class Kind { Word, Quoted, String, Number, Param, Op, Name, Group };

// render writes the text as it stands, so a Word may also carry a finished piece of SQL. The
// PostgreSQL passes rely on this when they replace a call or a whole statement by one node; no
// later pass can look inside such a node.
struct Node {
    Kind kind;
    QString text;            // Word: upper case; Quoted, String: with quotes; Param: ":NAME"
    std::vector<Node> kids;  // Group only: what stands between the parentheses
    bool call = false;       // Name of a function (the group after it is its argument list)
    bool table = false;      // Name of a mapped table
    QString alias;           // mapped table: the name Oracle would let the query use for it
    QString oracleName;      // SYSDATE, USER, routines: the column name Oracle would give
};

// The text must already be upper case: isWord compares exactly, and only tokenize folds the case.
Node word(const QString& w) { return Node{Kind::Word, w, {}, false, false, {}, {}}; }
Node op(const QString& o) { return Node{Kind::Op, o, {}, false, false, {}, {}}; }

bool isWord(const Node& n, const char* w) {
    return n.kind == Kind::Word && n.text == QLatin1String(w);
}
bool isOp(const Node& n, const char* o) { return n.kind == Kind::Op && n.text == QLatin1String(o); }

// Membership decides three things at once: whether a group after the word is an argument list
// (isCallee), whether the word can be an alias, and whether it can stand as an operand of ||.
// Adding or removing a word changes all three. ROWNUM, COUNT or TO_CHAR are absent and so count as
// ordinary names.
const QSet<QString>& keywords() {
    static const QSet<QString> k = {
        "SELECT",  "FROM",   "WHERE",     "AND",      "OR",     "NOT",    "IN",    "EXISTS",
        "ON",      "AS",     "BY",        "WHEN",     "THEN",   "ELSE",   "END",   "CASE",
        "UNION",   "ALL",    "INTERSECT", "EXCEPT",   "MINUS",  "VALUES", "INTO",  "SET",
        "JOIN",    "LEFT",   "RIGHT",     "INNER",    "OUTER",  "FULL",   "CROSS", "NATURAL",
        "HAVING",  "GROUP",  "ORDER",     "DISTINCT", "UNIQUE", "IS",     "NULL",  "LIKE",
        "BETWEEN", "ESCAPE", "LIMIT",     "ASC",      "DESC",   "USING",  "WITH",  "INSERT",
        "UPDATE",  "DELETE", "FOR",       "BEGIN",    "ANY",    "SOME",   "PRIOR", "CONNECT",
        "START",   "NULLS",  "FIRST",     "LAST",     "OFFSET"};
    return k;
}

bool isKeyword(const Node& n) { return n.kind == Kind::Word && keywords().contains(n.text); }

// A node after which a group is an argument list.
bool isCallee(const Node& n) {
    return (n.kind == Kind::Name && !n.table) || (n.kind == Kind::Word && !isKeyword(n));
}

bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// Digits, $ and # may follow the first character of a name but not begin it. The same test ends a
// bind variable's name, which may therefore begin with a digit, as in :1.
bool identPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

// Splits SQL text into tokens; comments are dropped. Collects bind variable names.
std::vector<Node> tokenize(const QString& s, QStringList& params) {
    std::vector<Node> out;
    // Holds upper-case names, so :a and :A fill one place in PARAMS, spelled as it was first
    // written. That place later gives the $ number on PostgreSQL.
    QSet<QString> seen;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const int end = s.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                throw EDatabaseError(QStringLiteral("ORA-01756: comentário não terminado"));
            i = end + 2;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    throw EDatabaseError(QStringLiteral(
                        "ORA-01756: string entre aspas não terminada adequadamente"));
                if (s[j] == QLatin1Char('\'')) {
                    // Two quotes in a row are one quote inside the literal, not its end. The token
                    // keeps them doubled: 'a''b' stays eight characters long with its outer
                    // quotes, and can be written out again without escaping.
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.push_back(Node{Kind::String, s.mid(i, j - i + 1), {}, false, false, {}, {}});
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const int end = s.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                throw EDatabaseError(
                    QStringLiteral("ORA-01740: aspas duplas ausentes no identificador"));
            if (end == i + 1)
                throw EDatabaseError(
                    QStringLiteral("ORA-01741: identificador de comprimento zero inválido"));
            out.push_back(Node{Kind::Quoted, s.mid(i, end - i + 1), {}, false, false, {}, {}});
            i = end + 1;
            continue;
        }
        // A sign is never part of the number: -5 gives the operator - and the number 5. Accepted
        // forms include 12, 12.5, 12. and .5.
        if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && s[j].isDigit()) ++j;
            if (j < n && s[j] == QLatin1Char('.')) {
                ++j;
                while (j < n && s[j].isDigit()) ++j;
            }
            if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                // The exponent is taken only when a digit follows the E and its optional sign.
                // 1E+3 is one number, while 1E alone gives the number 1 and then the word E,
                // because j has not moved.
                int k = j + 1;
                if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-'))) ++k;
                if (k < n && s[k].isDigit()) {
                    j = k;
                    while (j < n && s[j].isDigit()) ++j;
                }
            }
            out.push_back(Node{Kind::Number, s.mid(i, j - i), {}, false, false, {}, {}});
            i = j;
            continue;
        }
        if (identStart(c)) {
            int j = i;
            while (j < n && identPart(s[j])) ++j;
            const QString w = s.mid(i, j - i).toUpper();
            // The alternative quoting lets plain quotes stand inside the literal, which the
            // ordinary string scan would read as its end. It is refused here, before that scan can
            // split it wrongly.
            if (j < n && s[j] == QLatin1Char('\'') &&
                (w == QLatin1String("Q") || w == QLatin1String("NQ")))
                unsupported(QStringLiteral("q'...' (literal com aspas alternativas)"));
            // The national prefix is dropped: i moves to the quote, and the next turn of the loop
            // reads an ordinary string, so N'abc' becomes 'abc'.
            if (j < n && s[j] == QLatin1Char('\'') && w == QLatin1String("N")) {
                i = j;
                continue;
            }
            out.push_back(word(w));
            i = j;
            continue;
        }
        if (c == QLatin1Char(':')) {
            // Tested before the name is read, since := is an assignment and would otherwise be
            // reported as a bind variable without a name.
            if (i + 1 < n && s[i + 1] == QLatin1Char('=')) unsupported(QStringLiteral(":="));
            int j = i + 1;
            while (j < n && identPart(s[j])) ++j;
            if (j == i + 1)
                throw EDatabaseError(QStringLiteral(
                    "ORA-01008: nem todas as variáveis são limitadas (':' sem nome)"));
            const QString name = s.mid(i + 1, j - i - 1);
            // Only the list of names is kept free of repeats. A Param node is added at each
            // occurrence, so :A + :a gives two nodes with the text ":A" and one entry in PARAMS.
            if (!seen.contains(name.toUpper())) {
                seen.insert(name.toUpper());
                params << name;
            }
            out.push_back(Node{Kind::Param, sqliteParamName(name), {}, false, false, {}, {}});
            i = j;
            continue;
        }
        // Two-character operators are tried before single characters; otherwise <= would fall
        // apart into < and =, and a rewrite that expects one operator node, such as the ROWNUM
        // one, would not match. ^= is the one changed here, into <>.
        static const char* const twoChar[] = {"||", "<=", ">=", "<>", "!=", "^="};
        bool matched = false;
        for (const char* t : twoChar) {
            if (s.mid(i, 2) == QLatin1String(t)) {
                out.push_back(op(QString::fromLatin1(t) == QLatin1String("^=")
                                     ? QStringLiteral("<>")
                                     : QString::fromLatin1(t)));
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        // What is not listed ends in the ORA-00911 error below. A lone | or ! gets there too,
        // because neither matched as part of a pair.
        if (QStringLiteral("(),.;+-*/=<>").contains(c)) {
            out.push_back(op(QString(c)));
            ++i;
            continue;
        }
        throw EDatabaseError(QStringLiteral("ORA-00911: caractere inválido: %1").arg(c));
    }
    return out;
}

// Constructs the engine has no equivalent for.
void rejectUnsupported(const std::vector<Node>& t) {
    // Works on the flat token list, before mergeNames and buildTree: the dot before NEXTVAL and
    // the three tokens of (+) are still separate here and would be absorbed afterwards.
    for (size_t i = 0; i < t.size(); ++i) {
        const Node& a = t[i];
        const Node* b = i + 1 < t.size() ? &t[i + 1] : nullptr;
        if (isWord(a, "CONNECT") && b && isWord(*b, "BY"))
            unsupported(QStringLiteral("CONNECT BY"));
        if (isWord(a, "START") && b && isWord(*b, "WITH"))
            unsupported(QStringLiteral("START WITH"));
        if (isWord(a, "PRIOR")) unsupported(QStringLiteral("PRIOR"));
        // MERGE, like DECLARE below, is refused only as the first token, where it names the
        // statement. Elsewhere it may be the name of a column or an alias.
        if (isWord(a, "MERGE") && i == 0) unsupported(QStringLiteral("MERGE"));
        if (isWord(a, "EXECUTE") && b && isWord(*b, "IMMEDIATE"))
            unsupported(QStringLiteral("EXECUTE IMMEDIATE"));
        if (isWord(a, "DECLARE") && i == 0) unsupported(QStringLiteral("DECLARE"));
        if (isOp(a, "(") && b && isOp(*b, "+") && i + 2 < t.size() && isOp(t[i + 2], ")"))
            unsupported(QStringLiteral("(+) (junção externa)"));
        if (isOp(a, ".") && b && (isWord(*b, "NEXTVAL") || isWord(*b, "CURRVAL")))
            unsupported(QStringLiteral(".") + b->text);
    }
}

bool isSchema(const Node& n) {
    // Compares the upper-case word, so the catalog's schema names must be upper case. A quoted
    // name never counts as a schema.
    return n.kind == Kind::Word && g_catalog && g_catalog->schemas.contains(n.text);
}

// Joins dotted names into one node; maps schema objects, SYSDATE and USER.
std::vector<Node> mergeNames(const std::vector<Node>& t, const Catalog& routines) {
    std::vector<Node> out;
    for (size_t i = 0; i < t.size(); ++i) {
        const Node& a = t[i];
        if (a.kind != Kind::Word && a.kind != Kind::Quoted) {
            out.push_back(a);
            continue;
        }
        // The pointers lead into T, which stays unchanged during the loop; results go to a
        // separate vector for that reason.
        std::vector<const Node*> parts{&a};
        size_t j = i;
        bool star = false;
        // J stays on the last token that belongs to the name. Each turn takes a dot and the part
        // behind it, so S.PKG.F is gathered in two turns, and a dot with nothing behind it is an
        // error.
        while (j + 2 < t.size() + 1 && j + 1 < t.size() && isOp(t[j + 1], ".")) {
            if (j + 2 >= t.size())
                throw EDatabaseError(QStringLiteral("ORA-00936: expressão ausente após '.'"));
            const Node& p = t[j + 2];
            if (isOp(p, "*")) {
                star = true;
                j += 2;
                break;
            }
            if (p.kind != Kind::Word && p.kind != Kind::Quoted)
                throw EDatabaseError(QStringLiteral("ORA-00936: expressão ausente após '.'"));
            parts.push_back(&p);
            j += 2;
        }
        // Only a name that stands alone is tested for SYSDATE and USER. With a qualifier, as in
        // T.USER, it is a column and goes down the dotted path.
        if (parts.size() == 1 && !star) {
            if (isWord(a, "SYSDATE")) {
                Node f{Kind::Name, QStringLiteral("ORA_SYSDATE"), {}, true, false,
                       {},         QStringLiteral("SYSDATE")};
                out.push_back(f);
            } else if (isWord(a, "USER")) {
                Node f{Kind::Name, QStringLiteral("ORA_USER"), {}, true, false,
                       {},         QStringLiteral("USER")};
                out.push_back(f);
            } else {
                out.push_back(a);
            }
            continue;
        }
        QStringList texts;
        for (const Node* p : parts) texts << p->text;
        // With S as a schema, S.PKG.F becomes the call S_PKG_F if the catalog knows it as a
        // routine. Otherwise a two-part S.T becomes the table S_T, which remembers T as its alias.
        // The routine test has to come first, because a two-part routine S.F looks just like a
        // table. In both cases oracleName keeps the dotted form, which the PostgreSQL passes look
        // up later.
        if (isSchema(a) && !star) {
            const QString full = texts.join(QLatin1Char('.'));
            const QByteArray key = full.toUtf8();
            if (routines.isRoutine &&
                routines.isRoutine(std::string_view(key.constData(), key.size()))) {
                Node f{Kind::Name, texts.join(QLatin1Char('_')), {}, true, false, {}, full};
                out.push_back(f);
            } else if (parts.size() == 2 && parts[1]->kind == Kind::Word) {
                Node f{Kind::Name, texts.join(QLatin1Char('_')), {}, false, true, parts[1]->text,
                       full};
                out.push_back(f);
            } else {
                throw EDatabaseError(
                    QStringLiteral("ORA-00904: \"%1\": identificador inválido").arg(full));
            }
        } else {
            // A column with its qualifier becomes one node, C.NOME or C.*, so that the later
            // passes can count it as one operand and never mistake its parts for keywords or
            // aliases.
            QString name = texts.join(QLatin1Char('.'));
            if (star) name += QStringLiteral(".*");
            out.push_back(Node{Kind::Name, name, {}, false, false, {}, {}});
        }
        // Continues behind the last token of the name; without this its parts would be output a
        // second time.
        i = j;
    }
    return out;
}

// Nests the tokens between parentheses into group nodes.
std::vector<Node> buildTree(const std::vector<Node>& t, size_t& i, bool inner) {
    std::vector<Node> seq;
    while (i < t.size()) {
        const Node& a = t[i++];
        if (isOp(a, "(")) {
            Node g{Kind::Group, {}, buildTree(t, i, true), false, false, {}, {}};
            seq.push_back(std::move(g));
        } else if (isOp(a, ")")) {
            // At the outermost level there is no open parenthesis to close, so this one is
            // surplus. The opposite case, input that ends inside a group, is caught after the
            // loop.
            if (!inner)
                throw EDatabaseError(QStringLiteral(
                    "ORA-00933: comando SQL não encerrado adequadamente (')' a mais)"));
            return seq;
        } else {
            seq.push_back(a);
        }
    }
    if (inner) throw EDatabaseError(QStringLiteral("ORA-00907: parêntese direito ausente"));
    return seq;
}

bool isQueryLevel(const std::vector<Node>& seq) {
    return !seq.empty() && (isWord(seq[0], "SELECT") || isWord(seq[0], "WITH"));
}

// Looks into nested groups, unlike the loops of the rewrites, which see their own level only.
bool containsWordDeep(const std::vector<Node>& seq, const char* w) {
    for (const Node& n : seq) {
        if (isWord(n, w)) return true;
        if (n.kind == Kind::Group && containsWordDeep(n.kids, w)) return true;
    }
    return false;
}

[[noreturn]] void badRownum(const QString& why) {
    unsupported(
        QStringLiteral(
            "ROWNUM %1 (só ROWNUM = 1, ROWNUM <= n ou ROWNUM < n como condição de uma consulta)")
            .arg(why));
}

// ROWNUM = n, ROWNUM <= n, ROWNUM < n as a conjunct of the WHERE of a query level
// becomes a LIMIT of that level.
void rewriteRownum(std::vector<Node>& seq) {
    // Looks at this level only. rewriteSeq has already treated the nested groups, so a ROWNUM
    // inside a subquery has become that subquery's own LIMIT by now.
    bool found = false;
    for (const Node& n : seq) found = found || isWord(n, "ROWNUM");
    if (!found) return;
    if (!isQueryLevel(seq)) badRownum(QStringLiteral("fora de uma consulta"));
    // seq.size() stands for "not found" in both positions, so a WHERE with no clause behind it
    // ends at the end of the sequence without a special case.
    size_t where = seq.size(), whereEnd = seq.size();
    static const QSet<QString> ends = {"GROUP", "ORDER",  "HAVING", "UNION",   "INTERSECT",
                                       "MINUS", "EXCEPT", "FOR",    "CONNECT", "START"};
    for (size_t i = 0; i < seq.size(); ++i) {
        const Node& n = seq[i];
        if (n.kind != Kind::Word) continue;
        // The LIMIT is put at the end of the level and would cut the combined result, whereas
        // ROWNUM counts the rows of one branch.
        if (n.text == QLatin1String("UNION") || n.text == QLatin1String("INTERSECT") ||
            n.text == QLatin1String("MINUS") || n.text == QLatin1String("EXCEPT"))
            badRownum(QStringLiteral("numa consulta com UNION/INTERSECT/MINUS"));
        // ROWNUM counts rows before they are grouped or made distinct, a LIMIT counts what comes
        // out afterwards. The two would give different results, so the combination is refused.
        if (n.text == QLatin1String("GROUP") || n.text == QLatin1String("HAVING") ||
            n.text == QLatin1String("DISTINCT") || n.text == QLatin1String("UNIQUE"))
            badRownum(QStringLiteral("com ") + n.text);
        if (n.text == QLatin1String("WHERE") && where == seq.size())
            where = i;
        else if (where < seq.size() && whereEnd == seq.size() && ends.contains(n.text))
            whereEnd = i;
    }
    // An aggregate without GROUP BY has the same problem: COUNT(*) with ROWNUM <= 5 counts at most
    // five rows, but a LIMIT 5 would act on the single result row. Only the select list, up to
    // FROM, is searched.
    for (size_t i = 1; i < seq.size() && !isWord(seq[i], "FROM"); ++i) {
        static const QSet<QString> aggregates = {"COUNT", "SUM", "AVG", "MIN", "MAX"};
        if (seq[i].kind == Kind::Word && aggregates.contains(seq[i].text) && i + 1 < seq.size() &&
            seq[i + 1].kind == Kind::Group)
            badRownum(QStringLiteral("com agregação (") + seq[i].text + QLatin1Char(')'));
    }
    if (where == seq.size()) badRownum(QStringLiteral("fora do WHERE"));
    for (size_t i = 0; i < seq.size(); ++i) {
        // ROWNUM must lie strictly between WHERE and the clause that ends it; in the select list
        // or in ORDER BY it is a value for each row, which a LIMIT cannot provide.
        if (isWord(seq[i], "ROWNUM") && (i <= where || i >= whereEnd))
            badRownum(QStringLiteral("fora do WHERE"));
        // With OR a row may qualify without meeting the ROWNUM condition, so no fixed limit
        // expresses it. An OR inside parentheses belongs to another level and does not disturb.
        if (isWord(seq[i], "OR") && i > where && i < whereEnd) badRownum(QStringLiteral("com OR"));
    }
    // Conjuncts of the WHERE, split at AND (the AND of BETWEEN excluded).
    std::vector<std::pair<size_t, size_t>> conj;  // [begin, end)
    size_t start = where + 1;
    // Counts the BETWEENs still waiting for their AND. In A BETWEEN 1 AND 5 AND ROWNUM <= 3 the
    // first AND is used up by the BETWEEN and the second splits, giving two conjuncts.
    int between = 0;
    for (size_t i = where + 1; i < whereEnd; ++i) {
        if (isWord(seq[i], "BETWEEN"))
            ++between;
        else if (isWord(seq[i], "AND")) {
            if (between > 0) {
                --between;
                continue;
            }
            conj.emplace_back(start, i);
            start = i + 1;
        }
    }
    conj.emplace_back(start, whereEnd);
    long limit = -1;
    // The index of the conjunct that holds ROWNUM; conj.size() means none so far, which is how a
    // second one is noticed and refused.
    size_t ci = conj.size();
    for (size_t c = 0; c < conj.size(); ++c) {
        auto [b, e] = conj[c];
        bool has = false;
        for (size_t i = b; i < e; ++i) has = has || isWord(seq[i], "ROWNUM");
        if (!has) continue;
        if (ci != conj.size()) badRownum(QStringLiteral("em mais de uma condição"));
        // Exactly three nodes, in the order ROWNUM, operator, number. A bind variable, an
        // expression or a reversed 5 >= ROWNUM is refused, because the limit must be known while
        // translating.
        if (e - b != 3 || !isWord(seq[b], "ROWNUM") || seq[b + 1].kind != Kind::Op ||
            seq[b + 2].kind != Kind::Number)
            badRownum(QStringLiteral("nesta condição"));
        const double v = seq[b + 2].text.toDouble();
        const QString& o = seq[b + 1].text;
        // ROWNUM = 1 gives 1, and = with another number gives 0, since a row can only be numbered
        // 2 after a row 1 was accepted. <= 2.7 gives floor 2; < 3 gives 3 - 1 = 2, and < 2.5 gives
        // ceil 3 - 1 = 2. Negative results become 0, a query without rows.
        if (o == QLatin1String("="))
            limit = v == 1 ? 1 : 0;
        else if (o == QLatin1String("<="))
            limit = std::max(0L, static_cast<long>(std::floor(v)));
        else if (o == QLatin1String("<"))
            limit = std::max(0L, static_cast<long>(std::ceil(v)) - 1);
        else
            badRownum(o);
        ci = c;
    }
    auto [b, e] = conj[ci];
    size_t eraseFrom = b, eraseTo = e;  // [from, to)
    // One AND must go with the condition, or the WHERE would begin or end with a loose AND. WHERE
    // A = 1 AND ROWNUM <= 3 becomes WHERE A = 1 LIMIT 3; WHERE ROWNUM <= 3 AND A = 1 loses the AND
    // behind it instead. If it was the only condition, the word WHERE goes too.
    if (conj.size() > 1) {
        if (ci > 0)
            eraseFrom = b - 1;  // the AND before it
        else
            eraseTo = e + 1;  // the AND after it
    } else {
        eraseFrom = where;  // the whole WHERE
    }
    seq.erase(seq.begin() + eraseFrom, seq.begin() + eraseTo);
    seq.push_back(word(QStringLiteral("LIMIT")));
    seq.push_back(Node{Kind::Number, QString::number(limit), {}, false, false, {}, {}});
}

bool isCase(const Node& n) { return isWord(n, "CASE"); }
bool isEnd(const Node& n) { return isWord(n, "END"); }

// Index of the last node of the operand that begins at S.
size_t operandEnd(const std::vector<Node>& seq, size_t s) {
    // An operand is made of optional signs, one primary, and further primaries joined by * or /,
    // which bind tighter than ||. In A || B * 2 || C the operand after the first || is B * 2,
    // while a + or - ends it.
    size_t k = s;
    while (k < seq.size() && (isOp(seq[k], "-") || isOp(seq[k], "+"))) ++k;
    for (;;) {
        // A keyword cannot begin an operand, with two exceptions: CASE opens an expression, and
        // NULL is a value, also the one that rewriteSeq puts in place of ''.
        if (k >= seq.size() || seq[k].kind == Kind::Op ||
            (isKeyword(seq[k]) && !isCase(seq[k]) && !isWord(seq[k], "NULL")))
            throw EDatabaseError(QStringLiteral("ORA-00936: expressão ausente após ||"));
        if (isCase(seq[k])) {
            // Counts nested CASEs, so the operand ends at the END of the outermost one and not at
            // the first END met.
            int depth = 0;
            for (; k < seq.size(); ++k) {
                if (isCase(seq[k]))
                    ++depth;
                else if (isEnd(seq[k]) && --depth == 0)
                    break;
            }
            if (k >= seq.size())
                throw EDatabaseError(QStringLiteral("ORA-00905: palavra-chave ausente (END)"));
        } else if (isCallee(seq[k]) && k + 1 < seq.size() && seq[k + 1].kind == Kind::Group) {
            // Takes the argument group along with the function name; otherwise the operand would
            // stop at the bare name and leave its arguments behind.
            ++k;
        }
        if (k + 2 < seq.size() && (isOp(seq[k + 1], "*") || isOp(seq[k + 1], "/"))) {
            k += 2;
            continue;
        }
        return k;
    }
}

// Index of the first node of the operand that ends at E.
size_t operandStart(const std::vector<Node>& seq, size_t e, bool hasLeft) {
    // The last node of an operand may be the END of a CASE or the word NULL, but no other keyword.
    // hasLeft is false when || is the first node, and seq[e] is then not looked at.
    if (!hasLeft || seq[e].kind == Kind::Op ||
        (isKeyword(seq[e]) && !isEnd(seq[e]) && !isWord(seq[e], "NULL")))
        throw EDatabaseError(QStringLiteral("ORA-00936: expressão ausente antes de ||"));
    // The mirror image of operandEnd: K walks left over a CASE ... END, over the name in front of
    // an argument group and over factors joined by * or /, and stops on the first node of the
    // operand.
    size_t k = e;
    for (;;) {
        if (isEnd(seq[k])) {
            int depth = 0;
            // Read backwards, END opens a nested CASE and CASE closes it. K is unsigned, so
            // reaching 0 without a match has to be caught before the next decrement.
            for (;; --k) {
                if (isEnd(seq[k]))
                    ++depth;
                else if (isCase(seq[k]) && --depth == 0)
                    break;
                if (k == 0)
                    throw EDatabaseError(QStringLiteral("ORA-00905: palavra-chave ausente (CASE)"));
            }
        } else if (seq[k].kind == Kind::Group && k > 0 && isCallee(seq[k - 1])) {
            --k;
        }
        if (k >= 2 && (isOp(seq[k - 1], "*") || isOp(seq[k - 1], "/"))) {
            k -= 2;
            continue;
        }
        break;
    }
    // A sign is taken into the operand only when it is unary, that is, at the start or behind an
    // operator or a keyword. In SELECT -A || B it belongs to A.
    if (k >= 1 && (isOp(seq[k - 1], "-") || isOp(seq[k - 1], "+")) &&
        (k == 1 || seq[k - 2].kind == Kind::Op || isKeyword(seq[k - 2])))
        --k;
    return k;
}

// a || b || c becomes ORA_CONCAT(a, b, c): Oracle's concatenation, NULL acting as ''.
void rewriteConcat(std::vector<Node>& seq) {
    // Each pass folds one whole chain into one call, so the loop ends when no || is left at this
    // level. Operators inside parentheses were folded when rewriteSeq visited those groups.
    for (;;) {
        size_t i = 0;
        while (i < seq.size() && !isOp(seq[i], "||")) ++i;
        if (i == seq.size()) return;
        const size_t ls = operandStart(seq, i == 0 ? 0 : i - 1, i > 0);
        // Pairs of first and last index, both inclusive. For i = 0 operandStart has already
        // thrown, so i - 1 is a real index here.
        std::vector<std::pair<size_t, size_t>> operands{{ls, i - 1}};
        size_t j = i;
        while (j < seq.size() && isOp(seq[j], "||")) {
            // operandEnd either returns an index at or behind J + 1 or throws, so J moves forward
            // on each turn and a || with nothing behind it is reported.
            const size_t re = operandEnd(seq, j + 1);
            operands.emplace_back(j + 1, re);
            j = re + 1;
        }
        Node args{Kind::Group, {}, {}, false, false, {}, {}};
        for (size_t o = 0; o < operands.size(); ++o) {
            if (o) args.kids.push_back(op(QStringLiteral(",")));
            for (size_t k = operands[o].first; k <= operands[o].second; ++k)
                args.kids.push_back(seq[k]);
        }
        Node fn{Kind::Name, QStringLiteral("ORA_CONCAT"), {}, true, false, {}, {}};
        // Runs after the operands were copied into ARGS, because it removes the whole chain, from
        // the first operand up to J, before the two new nodes take its place.
        seq.erase(seq.begin() + ls, seq.begin() + j);
        seq.insert(seq.begin() + ls, {fn, args});
    }
}

// Oracle sorts NULL as the largest value: last in ascending order, first in descending
// order. Every ORDER BY item (of a query or a window) that does not name its own NULL order
// gets Oracle's.
void rewriteNullOrder(std::vector<Node>& seq) {
    // Words that end the ORDER BY list. The frame words ROWS, RANGE and GROUPS are among them
    // because a window may carry a frame behind its ORDER BY, and the NULL order must stand before
    // it.
    static const QSet<QString> ends = {"LIMIT",  "OFFSET", "FOR",    "ROWS",  "RANGE",
                                       "GROUPS", "UNION",  "EXCEPT", "MINUS", "INTERSECT"};
    for (size_t i = 0; i + 1 < seq.size(); ++i) {
        if (!isWord(seq[i], "ORDER") || !isWord(seq[i + 1], "BY")) continue;
        size_t start = i + 2;
        // K runs one past the last node so that the end of the sequence closes the last item just
        // as a comma would. ORDER BY A DESC, B becomes ORDER BY A DESC NULLS FIRST, B NULLS LAST.
        // Commas inside function arguments lie in groups and do not split items.
        for (size_t k = start; k <= seq.size(); ++k) {
            const bool end =
                k == seq.size() || (seq[k].kind == Kind::Word && ends.contains(seq[k].text));
            if (!end && !isOp(seq[k], ",")) continue;
            bool named = false;
            for (size_t j = start; j < k; ++j) named = named || isWord(seq[j], "NULLS");
            if (k > start && !named) {
                const bool desc = isWord(seq[k - 1], "DESC");
                seq.insert(seq.begin() + k,
                           {word(QStringLiteral("NULLS")),
                            word(desc ? QStringLiteral("FIRST") : QStringLiteral("LAST"))});
                // Brings K back to the comma or end word that the two inserted words have pushed
                // along; START is computed from it.
                k += 2;
            }
            if (end) {
                i = k;
                break;
            }
            start = k + 1;
        }
    }
}

// Per sequence: groups first, then this level.
void rewriteSeq(std::vector<Node>& seq) {
    // Children come first, so each subquery has its own LIMIT, aliases and concatenations before
    // its parent is treated. The passes of the parent then move groups as finished units.
    for (Node& n : seq)
        if (n.kind == Kind::Group) rewriteSeq(n.kids);
    for (size_t i = 0; i < seq.size(); ++i) {
        Node& n = seq[i];
        // Oracle has no empty string, so the literal becomes the word NULL. operandEnd and
        // operandStart accept that word as a value, and inlineCall can recognise it as an omitted
        // argument.
        if (n.kind == Kind::String && n.text == QLatin1String("''"))
            n = word(QStringLiteral("NULL"));
        else if (isWord(n, "MINUS"))
            n.text = QStringLiteral("EXCEPT");
        else if (isWord(n, "DATE") && i + 1 < seq.size() && seq[i + 1].kind == Kind::String) {
            static const QRegularExpression iso(QStringLiteral("^'(\\d{4}-\\d{2}-\\d{2})'$"));
            const auto m = iso.match(seq[i + 1].text);
            if (!m.hasMatch())
                throw EDatabaseError(
                    QStringLiteral("ORA-01861: o literal não corresponde à string de formato"));
            // DATE '2024-01-31' becomes TIMESTAMP '2024-01-31 00:00:00' on PostgreSQL and the bare
            // text '2024-01-31 00:00:00' on SQLite. There the word DATE is erased and the string
            // moves to index I, so the test below reads seq[i] afresh.
            seq[i + 1].text = QLatin1Char('\'') + m.captured(1) + QStringLiteral(" 00:00:00'");
            // Oracle's DATE carries a time of day: PostgreSQL's TIMESTAMP.
            if (onPostgres())
                n.text = QStringLiteral("TIMESTAMP");
            else
                seq.erase(seq.begin() + i);
        }
        // Routines named without an argument list, SYSDATE and USER become calls.
        if (seq[i].kind == Kind::Name && seq[i].call &&
            (i + 1 >= seq.size() || seq[i + 1].kind != Kind::Group))
            seq.insert(seq.begin() + i + 1, Node{Kind::Group, {}, {}, false, false, {}, {}});
    }
    // Dates are text in the engine: arithmetic on them would silently give numbers.
    for (size_t i = 0; i + 1 < seq.size(); ++i) {
        // Relies on the loop above, which has given SYSDATE its empty argument group: the operator
        // to look for is therefore two places after the name, or one before it.
        const Node& n = seq[i];
        const bool dateCall = (n.kind == Kind::Name && n.text == QLatin1String("ORA_SYSDATE")) ||
                              isWord(n, "LAST_DAY") || isWord(n, "TO_DATE");
        if (!dateCall || seq[i + 1].kind != Kind::Group) continue;
        const bool after = i + 2 < seq.size() && (isOp(seq[i + 2], "+") || isOp(seq[i + 2], "-"));
        const bool before = i > 0 && (isOp(seq[i - 1], "+") || isOp(seq[i - 1], "-"));
        if (after || before)
            unsupported(QStringLiteral("aritmética de datas (%1 + n)")
                            .arg(n.oracleName.isEmpty() ? n.text : n.oracleName));
    }
    // Select list items that Oracle would name after SYSDATE, USER or a routine.
    if (isQueryLevel(seq)) {
        // SELECT SYSDATE FROM DUAL becomes SELECT ORA_SYSDATE() "SYSDATE" FROM DUAL, so a field
        // lookup by the Oracle name still finds the column. The search ends at FROM, behind which
        // no select item stands.
        for (size_t i = 1; i + 2 < seq.size() + 1 && i + 1 < seq.size(); ++i) {
            if (isWord(seq[i], "FROM")) break;
            const Node& n = seq[i];
            if (n.kind != Kind::Name || !n.call || n.oracleName.isEmpty()) continue;
            const bool itemStart = isOp(seq[i - 1], ",") || isWord(seq[i - 1], "SELECT") ||
                                   isWord(seq[i - 1], "DISTINCT");
            const bool noArgs = seq[i + 1].kind == Kind::Group && seq[i + 1].kids.empty();
            // The item must end straight after the empty argument list. An alias the query gives
            // itself, or an operator, makes this false, and nothing is added.
            const bool itemEnd =
                i + 2 >= seq.size() || isOp(seq[i + 2], ",") || isWord(seq[i + 2], "FROM");
            if (itemStart && noArgs && itemEnd) {
                seq.insert(seq.begin() + i + 2,
                           Node{Kind::Quoted,
                                QLatin1Char('"') + n.oracleName + QLatin1Char('"'),
                                {},
                                false,
                                false,
                                {},
                                {}});
                // Steps over the argument group and the new name, which need no further look.
                i += 2;
            }
        }
        // A schema table without an alias keeps its own name as the alias, as Oracle lets
        // a query qualify columns with the bare table name.
        for (size_t i = 1; i < seq.size(); ++i) {
            Node& n = seq[i];
            if (n.kind != Kind::Name || !n.table) continue;
            const Node& prev = seq[i - 1];
            // Only names in a table position get an alias: FROM S.T becomes FROM S_T T, and a
            // condition such as T.NOME = 1 keeps working. A table that has an alias already is
            // left alone, since Oracle then no longer accepts the bare name either.
            if (!(isWord(prev, "FROM") || isWord(prev, "JOIN") || isOp(prev, ","))) continue;
            const bool aliased =
                i + 1 < seq.size() && ((seq[i + 1].kind == Kind::Word && !isKeyword(seq[i + 1])) ||
                                       isWord(seq[i + 1], "AS") || seq[i + 1].kind == Kind::Quoted);
            if (!aliased) seq.insert(seq.begin() + i + 1, word(n.alias));
        }
    }
    rewriteNullOrder(seq);
    rewriteRownum(seq);
    rewriteConcat(seq);
}

// A last guard over the whole tree: a ROWNUM that slipped through would reach the engine as an
// unknown column name.
void checkRownumGone(const std::vector<Node>& seq) {
    if (containsWordDeep(seq, "ROWNUM"))
        badRownum(QStringLiteral("fora de uma condição de consulta"));
}

QString render(const std::vector<Node>& seq) {
    QString out;
    const Node* prev = nullptr;
    for (const Node& n : seq) {
        // Nodes are separated by one blank, except before a comma or semicolon and before an
        // argument list. COUNT (*) comes out as COUNT(*), while VALUES and IN, being keywords,
        // keep the blank before their parenthesis.
        bool space = prev != nullptr;
        if (isOp(n, ",") || isOp(n, ";")) space = false;
        if (n.kind == Kind::Group && prev && isCallee(*prev)) space = false;
        if (space) out += QLatin1Char(' ');
        if (n.kind == Kind::Group)
            out += QLatin1Char('(') + render(n.kids) + QLatin1Char(')');
        else
            out += n.text;
        prev = &n;
    }
    return out;
}

std::vector<std::vector<Node>> splitCommas(const std::vector<Node>& kids) {
    // Starts with one item, so an empty list gives one empty item rather than none, and F() counts
    // as one argument here. Nested commas sit inside their own group nodes and do not split.
    std::vector<std::vector<Node>> items(1);
    for (const Node& n : kids) {
        if (isOp(n, ","))
            items.emplace_back();
        else
            items.back().push_back(n);
    }
    return items;
}

// Gives the bare column: "Nome" loses its quotes, C.NOME gives NOME. A node that cannot be a name
// gives an empty string.
QString columnName(const Node& n) {
    if (n.kind == Kind::Quoted) return n.text.mid(1, n.text.size() - 2);
    if (n.kind == Kind::Word) return n.text;
    if (n.kind == Kind::Name) return n.text.section(QLatin1Char('.'), -1);
    return QString();
}

QString sqlString(const QString& s) {
    QString e = s;
    e.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + e + QLatin1Char('\'');
}

// A bound value assigned to a column converts as Oracle converts it: text to a date or a
// number by the column's declared type.
Node assignWrap(const QString& table, const QString& column, const Node& value) {
    // Builds (ORA_ASSIGN('S_T', 'DATA', :D)) for a column DATA of table S_T. The outer group lets
    // one node replace the value in the caller's list, and it is the two-node shape that
    // toPostgres recognises and undoes, so both places must change together.
    Node args{Kind::Group, {}, {}, false, false, {}, {}};
    args.kids = {Node{Kind::String, sqlString(table), {}, false, false, {}, {}},
                 op(QStringLiteral(",")),
                 Node{Kind::String, sqlString(column), {}, false, false, {}, {}},
                 op(QStringLiteral(",")), value};
    Node fn{Kind::Name, QStringLiteral("ORA_ASSIGN"), {}, true, false, {}, {}};
    Node g{Kind::Group, {}, {fn, args}, false, false, {}, {}};
    return g;
}

void rewriteAssignments(std::vector<Node>& seq) {
    // Matches INSERT INTO t (columns) VALUES (values) by position. Without a column list, or with
    // a SELECT as the source, the statement passes unchanged.
    if (seq.size() >= 6 && isWord(seq[0], "INSERT") && isWord(seq[1], "INTO") &&
        (seq[2].kind == Kind::Name || seq[2].kind == Kind::Word) && seq[3].kind == Kind::Group &&
        isWord(seq[4], "VALUES") && seq[5].kind == Kind::Group) {
        const auto cols = splitCommas(seq[3].kids);
        auto vals = splitCommas(seq[5].kids);
        if (cols.size() != vals.size()) return;  // the engine reports the mismatch
        std::vector<Node> kids;
        for (size_t c = 0; c < cols.size(); ++c) {
            if (c) kids.push_back(op(QStringLiteral(",")));
            // Only a value that is nothing but a bind variable is wrapped. In :P + 1 or UPPER(:P)
            // the expression decides the type, so it is copied as written.
            if (cols[c].size() == 1 && vals[c].size() == 1 && vals[c][0].kind == Kind::Param)
                kids.push_back(assignWrap(seq[2].text, columnName(cols[c][0]), vals[c][0]));
            else
                kids.insert(kids.end(), vals[c].begin(), vals[c].end());
        }
        seq[5].kids = kids;
        return;
    }
    if (seq.size() >= 4 && isWord(seq[0], "UPDATE") &&
        (seq[1].kind == Kind::Name || seq[1].kind == Kind::Word)) {
        // The name in the engine's form, such as S_T; it is taken before the assignments are
        // walked and is passed to ORA_ASSIGN as its first argument.
        const QString table = seq[1].text;
        size_t i = 2;
        while (i < seq.size() && !isWord(seq[i], "SET")) ++i;
        ++i;
        // SET col = :p, col = expr, ... up to WHERE
        while (i + 2 < seq.size() && isOp(seq[i + 1], "=")) {
            // SQLite takes bare column names in SET: "c.col" becomes "col".
            if (seq[i].kind == Kind::Name && !seq[i].call && !seq[i].table)
                seq[i] = Node{Kind::Word, columnName(seq[i]), {}, false, false, {}, {}};
            // The variable must be the whole right-hand side, so a comma, WHERE or the end has to
            // follow it. SET A = :A, B = :B + 1 wraps only the first.
            if (seq[i + 2].kind == Kind::Param &&
                (i + 3 >= seq.size() || isOp(seq[i + 3], ",") || isWord(seq[i + 3], "WHERE")))
                seq[i + 2] = assignWrap(table, columnName(seq[i]), seq[i + 2]);
            // Finds the comma behind this value. Commas of function calls and of subqueries lie in
            // groups, so the next one at this level separates two assignments.
            size_t k = i + 2;
            while (k < seq.size() && !isOp(seq[k], ",") && !isWord(seq[k], "WHERE")) ++k;
            if (k >= seq.size() || isWord(seq[k], "WHERE")) break;
            i = k + 1;
        }
    }
}

// ---------------------------------------------------------------- PostgreSQL
// A session-private table's entry in the catalog, or null.
const Catalog::SessionTable* sessionTable(const QString& dotted) {
    // DOTTED is the Oracle form, SCHEMA.TABLE. The pointer returned leads into the catalog's own
    // list, so it must not outlive the catalog handed to translate.
    if (!g_catalog) return nullptr;
    for (const Catalog::SessionTable& t : g_catalog->sessionTables)
        if (t.oracle == dotted) return &t;
    return nullptr;
}

// A table's name on the server: a session-private one as the catalog names it for this
// session, any other SCHEMA.TABLE as schema.table.
QString pgTable(const QString& dotted) {
    if (const Catalog::SessionTable* t = sessionTable(dotted))
        return g_target == Target::PostgreSQLReadOnly ? t->readOnly : t->server;
    return dotted.toLower();
}

// On a read-only session, INSERT and DELETE on a session table become calls of the server
// functions that keep its rows: INSERT INTO t (c, ...) VALUES (v, ...) is
// SELECT velor.sessao_insere('t', json_build_object('c', CAST(v AS TEXT), ...)), the
// server converting each text as the column's type; DELETE FROM t [alias] [WHERE cond] keeps the
// rows where cond is not true. SEQ is already in the server's terms.
void toReadOnlySession(std::vector<Node>& seq) {
    // The writable session table a name stands for on this session, or null.
    const auto sessionTableOf = [](const Node& n) -> const Catalog::SessionTable* {
        // Looks the table up by oracleName, because toPostgres has already replaced the node's
        // text with the server's name. A session table the catalog does not mark as writable gives
        // null, and its statement stays as it is.
        if (n.kind != Kind::Name || !n.table) return nullptr;
        const Catalog::SessionTable* t = sessionTable(n.oracleName);
        return t && t->writable ? t : nullptr;
    };
    // Requires exactly these six nodes; an INSERT with something more behind the values is left
    // for the server to judge.
    if (seq.size() == 6 && isWord(seq[0], "INSERT") && isWord(seq[1], "INTO") &&
        sessionTableOf(seq[2]) && seq[3].kind == Kind::Group && isWord(seq[4], "VALUES") &&
        seq[5].kind == Kind::Group) {
        const auto cols = splitCommas(seq[3].kids);
        const auto vals = splitCommas(seq[5].kids);
        if (cols.size() != vals.size()) return;  // the server reports the mismatch
        QStringList args;
        for (size_t c = 0; c < cols.size(); ++c) {
            if (cols[c].size() != 1) return;
            // Yields pairs of column name and text, for example 'nome', CAST($1 AS TEXT). The name
            // is in lower case because the server folds plain names that way.
            args << sqlString(columnName(cols[c][0]).toLower()) +
                        QStringLiteral(", CAST(%1 AS TEXT)").arg(render(vals[c]));
        }
        // Both texts go in with one arg call, which fills its places in a single pass: a %1 inside
        // a value is not taken for a place to fill. The finished call then replaces the whole
        // statement as one node.
        seq = {word(g_catalog->readOnlyInsert.arg(sessionTableOf(seq[2])->key,
                                                  args.join(QStringLiteral(", "))))};
        return;
    }
    if (seq.size() >= 3 && isWord(seq[0], "DELETE") && isWord(seq[1], "FROM") &&
        sessionTableOf(seq[2])) {
        const QString table = sessionTableOf(seq[2])->key;
        // Behind DELETE, FROM and the table. An alias is looked for only after AS, since
        // translateStatement has put that word before a bare alias; without one the name
        // ORA_SESSAO is used.
        size_t i = 3;
        QString alias = QStringLiteral("ORA_SESSAO");
        if (i + 1 < seq.size() && isWord(seq[i], "AS")) {
            alias = seq[i + 1].text;
            i += 2;
        }
        QString keep;
        if (i < seq.size()) {
            if (!isWord(seq[i], "WHERE")) return;
            const std::vector<Node> cond(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                         seq.end());
            // The function is told what to keep, not what to remove. IS NOT TRUE also keeps the
            // rows where the condition is NULL, which a DELETE would not touch; a plain NOT would
            // lose them.
            keep = QStringLiteral(" WHERE (%1) IS NOT TRUE").arg(render(cond));
        } else {
            // A DELETE without a condition empties the table, so no row is kept.
            keep = QStringLiteral(" WHERE FALSE");
        }
        seq = {word(g_catalog->readOnlyRemove.arg(table, alias, keep))};
    }
}

QString pgRoutine(const QString& dotted) {
    // The first part stays the schema and the rest is joined into one function name: S.PKG.F gives
    // s.pkg_f, and S.F gives s.f.
    const QStringList parts = dotted.toLower().split(QLatin1Char('.'));
    return parts.front() + QLatin1Char('.') + parts.mid(1).join(QLatin1Char('_'));
}

void toPostgres(std::vector<Node>& seq, const QStringList& params, int& subqueries);

// The catalog's entry of a routine the server runs best written in place, or null.
const Catalog::InlineRoutine* inlineRoutine(const QString& name) {
    if (!g_catalog) return nullptr;
    for (const Catalog::InlineRoutine& r : g_catalog->inlined)
        if (r.name == name) return &r;
    return nullptr;
}

// The call at SEQ[I] (its argument group at I + 1) written in place as the catalog's body
// of routine R; false, and the call kept, when its arguments are not those the body takes.
bool inlineCall(std::vector<Node>& seq, size_t i, const Catalog::InlineRoutine& r,
                const QStringList& params, int& subqueries) {
    // Works on copies of the arguments until all checks have passed, so a return of false leaves
    // the call intact for the ordinary routine naming in toPostgres.
    auto args = splitCommas(seq[i + 1].kids);
    if (static_cast<int>(args.size()) != r.arguments) return false;
    // The arguments from nullsFrom on have no place in the body, so they may be left aside only
    // when they are literally NULL. An empty string counts as well, since rewriteSeq has made it
    // NULL.
    for (int k = r.nullsFrom; k < r.arguments; ++k)
        if (args[k].size() != 1 || !isWord(args[k][0], "NULL")) return false;
    QStringList rendered;
    for (int k = 0; k < r.nullsFrom; ++k) {
        // The arguments must be translated here, because the group that holds them is removed
        // below and the main loop never reaches it. The parentheses added around each one keep an
        // argument like A + B together inside the body.
        toPostgres(args[k], params, subqueries);
        rendered << QLatin1Char('(') + render(args[k]) + QLatin1Char(')');
    }
    // %n is the n-th argument, in one pass: an argument's own text is never read again.
    QString body;
    const QString& b = r.serverBody;
    for (qsizetype p = 0; p < b.size(); ++p) {
        // Reads all digits behind the %, so %12 is place 12 and not place 1 followed by a 2. With
        // A as the first argument, COALESCE(%1, 0) becomes COALESCE((A), 0). A % without a valid
        // number is copied as it stands.
        qsizetype q = p + 1;
        while (b[p] == QLatin1Char('%') && q < b.size() && b[q].isDigit()) ++q;
        const int n = q > p + 1 ? b.mid(p + 1, q - p - 1).toInt() : 0;
        if (n >= 1 && n <= rendered.size()) {
            body += rendered[n - 1];
            p = q - 1;
        } else {
            body += b[p];
        }
    }
    seq[i] = word(body);
    // Removes the argument group, whose contents are now part of the body; left in place it would
    // be written out as a second argument list.
    seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return true;
}

bool startsQuery(const std::vector<Node>& kids) {
    return !kids.empty() && (isWord(kids[0], "SELECT") || isWord(kids[0], "WITH"));
}

bool isAliasAt(const std::vector<Node>& seq, size_t i) {
    // Accepts an index past the end and answers false, so a caller may ask about the node behind
    // the last one.
    return i < seq.size() && ((seq[i].kind == Kind::Word && !isKeyword(seq[i])) ||
                              isWord(seq[i], "AS") || seq[i].kind == Kind::Quoted);
}

void toPostgres(std::vector<Node>& seq, const QStringList& params, int& subqueries) {
    // True between FROM or JOIN and the next clause word. It tells a comma between tables from one
    // in a select list, which decides whether a subquery behind it needs a name.
    bool inFrom = false;
    for (size_t i = 0; i < seq.size(); ++i) {
        // N is a reference into SEQ and may dangle once something is inserted, so the branches
        // that insert or erase nodes go straight on to the next turn.
        Node& n = seq[i];
        if (n.kind == Kind::Word) {
            static const QSet<QString> ends = {"WHERE",     "GROUP",  "ORDER", "HAVING", "UNION",
                                               "INTERSECT", "EXCEPT", "LIMIT", "ON",     "USING",
                                               "SET",       "VALUES", "SELECT"};
            if (n.text == QLatin1String("FROM") || n.text == QLatin1String("JOIN"))
                inFrom = true;
            else if (ends.contains(n.text))
                inFrom = false;
        }
        if (n.kind == Kind::Group) {
            // ORA_ASSIGN(table, column, :p) is Oracle's conversion of a bound text to the
            // column's type, which the server does by itself for an untyped value.
            if (n.kids.size() == 2 && n.kids[0].kind == Kind::Name &&
                n.kids[0].text == QLatin1String("ORA_ASSIGN")) {
                // The arguments are table, column and value, so the last one is the bare bind
                // variable. It replaces the call, and the recursive step below then numbers it.
                auto args = splitCommas(n.kids[1].kids);
                n.kids = args.back();
            }
            toPostgres(n.kids, params, subqueries);
            // A subquery in FROM needs a name on this server.
            const bool fromItem =
                i > 0 && (isWord(seq[i - 1], "FROM") || isWord(seq[i - 1], "JOIN") ||
                          (inFrom && isOp(seq[i - 1], ",")));
            // FROM (SELECT ...) becomes FROM (SELECT ...) ORA_SUBCONSULTA_1. A group that does not
            // begin with a query, such as a parenthesised join, needs no name and gets none.
            if (fromItem && startsQuery(n.kids) && !isAliasAt(seq, i + 1))
                seq.insert(seq.begin() + i + 1,
                           word(QStringLiteral("ORA_SUBCONSULTA_%1").arg(++subqueries)));
            continue;
        }
        if (n.kind == Kind::Param) {
            const QString name = n.text.mid(1);
            // The number is the position in the list of distinct names: :A, :B, :a become $1, $2,
            // $1. A single value bound for $1 thus serves both occurrences.
            for (int k = 0; k < params.size(); ++k)
                if (params[k].compare(name, Qt::CaseInsensitive) == 0)
                    n.text = QLatin1Char('$') + QString::number(k + 1);
            continue;
        }
        if (n.kind == Kind::Quoted) {
            // "NOME" is NOME to Oracle: the server folds plain names to lower case.
            const QString inner = n.text.mid(1, n.text.size() - 2);
            // The second test asks for at least one letter with an upper case. "NOME" becomes
            // "nome", while "Nome" keeps its exact spelling and "123" has nothing to fold.
            if (inner == inner.toUpper() && inner != inner.toLower())
                n.text = QLatin1Char('"') + inner.toLower() + QLatin1Char('"');
            continue;
        }
        if (isWord(n, "TO_CHAR") && i + 1 < seq.size() && seq[i + 1].kind == Kind::Group) {
            auto args = splitCommas(seq[i + 1].kids);
            // Only the three-argument form is handled here; with one or two arguments the name
            // stays, and its group is translated on the next turn.
            if (args.size() == 3) {
                // The server's TO_CHAR has no language argument: month names are spelled
                // here, in the language asked for.
                auto literal = [](const std::vector<Node>& a) {
                    // Gives the literal's content without its quotes and with doubled quotes made
                    // single. An argument that is no plain literal gives an empty string.
                    return a.size() == 1 && a[0].kind == Kind::String
                               ? a[0].text.mid(1, a[0].text.size() - 2)
                                     .replace(QStringLiteral("''"), QStringLiteral("'"))
                               : QString();
                };
                QStringList names;
                if (!oracle::monthNames(literal(args[2]), literal(args[1]), names))
                    unsupported(QStringLiteral("TO_CHAR com idioma e o formato %1")
                                    .arg(args[1].empty() ? QString() : args[1][0].text));
                toPostgres(args[0], params, subqueries);
                QStringList quoted;
                for (const QString& m : names) quoted << sqlString(m);
                // PostgreSQL arrays count from 1, just as EXTRACT(MONTH ...) does, so January
                // picks the first name. A null date gives a null index and so a null result. The
                // date argument had to be translated before, because it is now fixed inside the
                // text.
                n = word(QStringLiteral("(ARRAY[%1])[EXTRACT(MONTH FROM (%2))::INT]")
                             .arg(quoted.join(QStringLiteral(", ")), render(args[0])));
                seq.erase(seq.begin() + i + 1);
                continue;
            }
        }
        if (n.kind != Kind::Name) continue;
        if (n.table) {
            n.text = pgTable(n.oracleName);
        } else if (n.text == QLatin1String("ORA_SYSDATE")) {
            n.text = QStringLiteral("oracle.sysdate");
        } else if (n.text == QLatin1String("ORA_USER")) {
            // Turns the call into upper(SESSION_USER): the server's user names are usually lower
            // case, while Oracle's USER gives upper case.
            n.text = QStringLiteral("upper");
            if (i + 1 < seq.size() && seq[i + 1].kind == Kind::Group)
                seq[i + 1].kids = {word(QStringLiteral("SESSION_USER"))};
        } else if (n.text == QLatin1String("ORA_CONCAT") && i + 1 < seq.size() &&
                   seq[i + 1].kind == Kind::Group) {
            // Oracle's || treats NULL as '' and gives NULL for an empty result.
            toPostgres(seq[i + 1].kids, params, subqueries);
            // A || B ends as NULLIF(CONCAT(CAST((A) AS TEXT), CAST((B) AS TEXT)), ''). CONCAT
            // skips NULL operands, and NULLIF turns an empty result into NULL. The cast also gives
            // a bare $1 a type, which CONCAT, accepting any type, would leave undetermined.
            Node args{Kind::Group, {}, {}, false, false, {}, {}};
            const auto operands = splitCommas(seq[i + 1].kids);
            for (size_t o = 0; o < operands.size(); ++o) {
                if (o) args.kids.push_back(op(QStringLiteral(",")));
                Node operand{Kind::Group, {}, operands[o], false, false, {}, {}};
                Node cast{Kind::Group,
                          {},
                          {operand, word(QStringLiteral("AS")), word(QStringLiteral("TEXT"))},
                          false,
                          false,
                          {},
                          {}};
                args.kids.push_back(
                    Node{Kind::Name, QStringLiteral("CAST"), {}, true, false, {}, {}});
                args.kids.push_back(cast);
            }
            n.text = QStringLiteral("NULLIF");
            seq[i + 1].kids = {Node{Kind::Name, QStringLiteral("CONCAT"), {}, true, false, {}, {}},
                               args, op(QStringLiteral(",")),
                               Node{Kind::String, QStringLiteral("''"), {}, false, false, {}, {}}};
            ++i;  // the group is done
        } else if (n.call && i + 1 < seq.size() && seq[i + 1].kind == Kind::Group &&
                   inlineRoutine(n.oracleName) &&
                   inlineCall(seq, i, *inlineRoutine(n.oracleName), params, subqueries)) {
            continue;
        } else if (n.call && n.oracleName.contains(QLatin1Char('.'))) {
            // Reached by the routines that inlineCall turned down or that the catalog does not
            // list for writing in place. The test for a dot leaves out names that are already in
            // the server's form.
            n.text = pgRoutine(n.oracleName);
        }
    }
}

// One plain statement (no block): tokens already merged.
QString translateStatement(const std::vector<Node>& tokens) {
    // The order of the steps matters. The Oracle rewrites and the repairs of DELETE and of aliases
    // give the statement a fixed shape, rewriteAssignments finds its parts by position in it, and
    // the PostgreSQL passes come last because they turn nodes into finished text.
    size_t pos = 0;
    std::vector<Node> seq = buildTree(tokens, pos, false);
    if (seq.empty())
        throw EDatabaseError(QStringLiteral("ORA-00900: instrução SQL inválida (vazia)"));
    rewriteSeq(seq);
    checkRownumGone(seq);
    // DELETE table ... : Oracle lets FROM out.
    if (isWord(seq[0], "DELETE") && seq.size() > 1 && !isWord(seq[1], "FROM"))
        seq.insert(seq.begin() + 1, word(QStringLiteral("FROM")));
    // The target of UPDATE and DELETE takes its alias after AS in SQLite.
    const size_t target = isWord(seq[0], "UPDATE") ? 1 : (isWord(seq[0], "DELETE") ? 2 : 0);
    // TARGET is the index of the table name, or 0 for other statements. UPDATE S.T C SET ...
    // becomes UPDATE S_T AS C SET ...; for DELETE the index 2 holds only because FROM was added
    // above.
    if (target && target + 1 < seq.size() && seq[target + 1].kind == Kind::Word &&
        !isKeyword(seq[target + 1]))
        seq.insert(seq.begin() + target + 1, word(QStringLiteral("AS")));
    rewriteAssignments(seq);
    if (onPostgres()) {
        // One counter for the whole statement, handed down by reference, so that subqueries at
        // different depths get different names.
        int subqueries = 0;
        toPostgres(seq, *g_params, subqueries);
        if (g_target == Target::PostgreSQLReadOnly) toReadOnlySession(seq);
    }
    return render(seq);
}

StatementKind kindOf(const std::vector<Node>& tokens) {
    const Node& a = tokens.front();
    // An opening parenthesis counts as a query, since a statement like (SELECT ...) UNION (SELECT
    // ...) begins with one. The caller must pass at least one token.
    if (isWord(a, "SELECT") || isWord(a, "WITH") || isOp(a, "(")) return StatementKind::Query;
    static const QSet<QString> commands = {"INSERT", "UPDATE", "DELETE"};
    if (a.kind == Kind::Word && commands.contains(a.text)) return StatementKind::Command;
    unsupported(QStringLiteral("comando ") +
                (a.kind == Kind::Word ? a.text : QStringLiteral("desconhecido")));
}

QString upperKey(const Node& n) { return n.oracleName.isEmpty() ? n.text : n.oracleName; }

Translation translateBlock(const std::vector<Node>& t, const Catalog& routines, Translation tr) {
    tr.kind = StatementKind::Block;
    // TR was moved into this function, so the pointer set in translate no longer leads to the list
    // of names. It must be set again before the first statement is translated.
    g_params = &tr.paramNames;
    size_t last = t.size();
    // The semicolon behind END is optional. LAST then steps back over END itself, so that the loop
    // sees just the statements between BEGIN and END.
    if (last > 0 && isOp(t[last - 1], ";")) --last;
    if (last < 2 || !isWord(t[last - 1], "END"))
        throw EDatabaseError(QStringLiteral("PLS-00103: bloco sem END"));
    --last;
    int depth = 0;
    std::vector<std::vector<Node>> stmts(1);
    // Semicolons split the block only outside parentheses. The tokens are still flat here, so the
    // depth is counted by hand. The bind names belong to the whole block, and $2 means the same
    // variable in each of its statements.
    for (size_t i = 1; i < last; ++i) {
        const Node& n = t[i];
        if (isOp(n, "(")) ++depth;
        if (isOp(n, ")")) --depth;
        if (depth == 0 && isOp(n, ";")) {
            stmts.emplace_back();
            continue;
        }
        stmts.back().push_back(n);
    }
    // A semicolon ends each statement and opens a new, empty list, so the last list must be empty;
    // it is dropped below. BEGIN END therefore gives a block without statements.
    if (!stmts.back().empty())
        throw EDatabaseError(QStringLiteral("PLS-00103: comando sem ';' antes de END"));
    stmts.pop_back();
    for (const auto& s : stmts) {
        if (s.empty()) throw EDatabaseError(QStringLiteral("PLS-00103: comando vazio no bloco"));
        const Node& a = s.front();
        // NULL; is PL/SQL's statement that does nothing, so it produces no engine statement.
        if (s.size() == 1 && isWord(a, "NULL")) continue;
        if (a.kind == Kind::Name && a.call) {
            // A procedure call, with or without arguments.
            if (s.size() > 1 && !(isOp(s[1], "(") && isOp(s.back(), ")")))
                throw EDatabaseError(
                    QStringLiteral("PLS-00103: chamada inválida de %1").arg(upperKey(a)));
            const QByteArray key = a.oracleName.toUtf8();
            // The catalog may come without this test; any routine name is then accepted here, and
            // a wrong one is left for the engine to report.
            if (routines.isProcedure &&
                !routines.isProcedure(std::string_view(key.constData(), key.size())))
                throw EDatabaseError(
                    QStringLiteral("PLS-00221: '%1' não é um procedimento ou não está definido")
                        .arg(a.oracleName));
            // Neither engine is given a CALL: S.PKG.P(:A); runs as SELECT S_PKG_P(:A) on SQLite
            // and as SELECT s.pkg_p($1) on PostgreSQL.
            std::vector<Node> call{word(QStringLiteral("SELECT"))};
            call.insert(call.end(), s.begin(), s.end());
            // No column name wanted for a call; on the server the function's name now.
            if (onPostgres()) call[1].text = pgRoutine(call[1].oracleName);
            // Must follow the server naming above, which reads oracleName. Once it is empty,
            // toPostgres neither renames the call again nor writes it in place.
            call[1].oracleName.clear();
            tr.statements.push_back(translateStatement(call));
            continue;
        }
        // A schema name the catalog does not know as a routine lands here, as does a plain word
        // that stands alone or before a parenthesis, such as FOO(1). Both look like calls of
        // something undeclared.
        if (a.kind == Kind::Name || (a.kind == Kind::Word && !isKeyword(a) && s.size() >= 1 &&
                                     (s.size() == 1 || isOp(s[1], "("))))
            throw EDatabaseError(
                QStringLiteral("PLS-00201: o identificador '%1' deve ser declarado").arg(a.text));
        if (a.kind == Kind::Word &&
            (a.text == QLatin1String("INSERT") || a.text == QLatin1String("UPDATE") ||
             a.text == QLatin1String("DELETE"))) {
            tr.statements.push_back(translateStatement(s));
            continue;
        }
        if (isWord(a, "SELECT")) unsupported(QStringLiteral("SELECT INTO em bloco"));
        unsupported(
            QStringLiteral("%1 em bloco").arg(a.kind == Kind::Word ? a.text : a.text.left(20)));
    }
    return tr;
}

}  // namespace

// Upper case makes :data and :DATA the same variable, because SQLite tells parameter names apart
// by case.
QString sqliteParamName(const QString& name) { return QLatin1Char(':') + name.toUpper(); }

Translation translate(const QString& sql, const Catalog& routines, Target target) {
    Translation tr;
    // The three thread-local values are the context that the passes read instead of taking it as
    // arguments. They are set before any pass runs and are meaningful only until this call
    // returns, since they point to the caller's catalog and to the result being built.
    g_target = target;
    g_catalog = &routines;
    g_params = &tr.paramNames;
    static const QRegularExpression setRole(QStringLiteral("^\\s*SET\\s+ROLE\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // SET ROLE is recognised in the raw text, ahead of tokenize, which folds words to upper case
    // and would change an unquoted password.
    if (setRole.match(sql).hasMatch()) {
        static const QRegularExpression full(
            QStringLiteral("^\\s*SET\\s+ROLE\\s+([A-Za-z_][A-Za-z0-9_$#]*)\\s+IDENTIFIED\\s+BY\\s+("
                           "\"([^\"]*)\"|([^\\s;\"]+))\\s*;?\\s*$"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = full.match(sql);
        // Never echo the statement: it carries the password.
        if (!m.hasMatch())
            throw EDatabaseError(QStringLiteral("ORA-00900: instrução SET ROLE inválida"));
        tr.kind = StatementKind::SetRole;
        tr.role = m.captured(1).toUpper();
        // The password stands in group 3 when it was written in double quotes and in group 4
        // otherwise; a group that took no part in the match is empty.
        tr.password = m.captured(3).isEmpty() ? m.captured(4) : m.captured(3);
        return tr;
    }
    std::vector<Node> tokens = tokenize(sql, tr.paramNames);
    if (tokens.empty())
        throw EDatabaseError(QStringLiteral("ORA-00900: instrução SQL inválida (vazia)"));
    rejectUnsupported(tokens);
    tokens = mergeNames(tokens, routines);
    // Blocks branch off before the trailing semicolons are removed, because translateBlock needs
    // the semicolon in front of END to see that the last statement is complete.
    if (isWord(tokens.front(), "BEGIN")) return translateBlock(tokens, routines, std::move(tr));
    while (!tokens.empty() && isOp(tokens.back(), ";")) tokens.pop_back();
    // After the trailing ones are gone, any semicolon left separates two statements, and outside a
    // block only one is accepted.
    for (const Node& n : tokens)
        if (isOp(n, ";"))
            throw EDatabaseError(
                QStringLiteral("ORA-00933: comando SQL não encerrado adequadamente (';')"));
    // Needed a second time: a text of semicolons alone passed the first check and has no tokens
    // now, while kindOf reads the first one.
    if (tokens.empty())
        throw EDatabaseError(QStringLiteral("ORA-00900: instrução SQL inválida (vazia)"));
    tr.kind = kindOf(tokens);
    tr.statements.push_back(translateStatement(tokens));
    return tr;
}

QStringList parameterNames(const QString& s) {
    // A lighter scan than tokenize that never throws, so it also copes with a statement that is
    // half written: an open literal or comment simply runs to the end of the text. Names come out
    // once each, in their first spelling.
    QStringList out;
    QSet<QString> seen;
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = s[i];
        // A doubled quote needs no special care here: 'a''b' is read as two literals side by side,
        // and a colon inside either is skipped all the same.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n && s[j] != c) ++j;
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const int end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && s[i + 1] != QLatin1Char('=')) {
            int j = i + 1;
            while (j < n && identPart(s[j])) ++j;
            if (j > i + 1) {
                const QString name = s.mid(i + 1, j - i - 1);
                if (!seen.contains(name.toUpper())) {
                    seen.insert(name.toUpper());
                    out << name;
                }
            }
            // Goes back one place because the loop adds one, so the character right behind the
            // name is still examined; in :A'x' the quote must be seen to skip the literal.
            i = j - 1;
        }
    }
    return out;
}

QString oracleErrorText(const QString& m) {
    // A message that already carries an ORA or PLS number is passed on whole, so translating an
    // error twice does no harm.
    static const QRegularExpression ora(QStringLiteral("\\b(ORA|PLS)-\\d{5}"));
    if (ora.match(m).hasMatch()) return m;
    auto after = [&](const char* prefix) -> QString {
        return m.startsWith(QLatin1String(prefix)) ? m.mid(int(strlen(prefix))).trimmed()
                                                   : QString();
    };
    // The rest matches the beginnings of SQLite's messages: "no such table: S_T" becomes ORA-00942
    // with S_T in parentheses. The name shown is the engine's, not the dotted Oracle one.
    if (m.startsWith(QLatin1String("no such table:")))
        return QStringLiteral("ORA-00942: a tabela ou view não existe (%1)")
            .arg(after("no such table:"));
    if (m.startsWith(QLatin1String("no such column:")))
        return QStringLiteral("ORA-00904: \"%1\": identificador inválido")
            .arg(after("no such column:"));
    if (m.startsWith(QLatin1String("no such function:")))
        return QStringLiteral("ORA-00904: \"%1\": identificador inválido")
            .arg(after("no such function:"));
    if (m.startsWith(QLatin1String("UNIQUE constraint failed:")))
        return QStringLiteral("ORA-00001: restrição exclusiva (%1) violada")
            .arg(after("UNIQUE constraint failed:"));
    if (m.startsWith(QLatin1String("NOT NULL constraint failed:")))
        return QStringLiteral("ORA-01400: não é possível inserir NULL em (%1)")
            .arg(after("NOT NULL constraint failed:"));
    if (m.startsWith(QLatin1String("CHECK constraint failed:")))
        return QStringLiteral("ORA-02290: restrição de verificação (%1) violada")
            .arg(after("CHECK constraint failed:"));
    if (m.startsWith(QLatin1String("FOREIGN KEY constraint failed")))
        return QStringLiteral(
            "ORA-02291: restrição de integridade violada - chave mãe não localizada");
    if (m.startsWith(QLatin1String("ambiguous column name:")))
        return QStringLiteral("ORA-00918: coluna definida de maneira ambígua (%1)")
            .arg(after("ambiguous column name:"));
    if (m.startsWith(QLatin1String("wrong number of arguments to function")))
        return QStringLiteral("ORA-00909: número inválido de argumentos (%1)")
            .arg(after("wrong number of arguments to function"));
    // Searched for anywhere in the text, since SQLite puts the offending word first, as in near
    // "X": syntax error. It stands behind the more specific tests, and a message that matches none
    // of them is returned unchanged.
    if (m.contains(QLatin1String("syntax error")) ||
        m.startsWith(QLatin1String("incomplete input")))
        return QStringLiteral("ORA-00900: instrução SQL inválida (%1)").arg(m);
    return m;
}

}  // namespace oracle
