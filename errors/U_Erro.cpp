// The error window and the module's exception handler.
#include "errors/U_Erro.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/ui/Application.h"

// Turns an exception into a modal window and keeps such windows from nesting. Translate copies the
// message and field name out of the exception at once, so a queued error does not depend on the
// exception object. While m_showing is above zero it only queues them; otherwise a message with
// CTB_ONLINE tries the inconsistency list first, and other messages go to the memo window. Both
// routes show their window through showModalCounted, and showPending then works through the queue
// in arrival order.
TF_Erro* F_Erro = nullptr;

namespace {

const QColor kNavy(0x00, 0x00, 0x80);

// The window's background: white with a pale blue band on the left and a thin frame,
// since the window has no border of its own.
QPixmap backgroundPicture(int width, int height) {
    QPixmap picture(width, height);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient reaches white at x = 150, the width of the filled strip, so the band fades out
    // without a visible edge.
    QLinearGradient band(0, 0, 150, 0);
    band.setColorAt(0, QColor(0xC8, 0xD8, 0xF0));
    band.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, 150, height), band);
    p.setPen(QPen(QColor(0x80, 0x90, 0xB0), 1));
    // A one-pixel pen is centred on its path, so the half-pixel offset fills whole pixels: at
    // width 479 the frame runs from 0.5 to 478.5, inside the picture.
    p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
    p.setPen(QPen(QColor(0xD0, 0xD8, 0xE8), 1));
    p.drawLine(QPointF(159, 160.5), QPointF(width - 15, 160.5));
    return picture;
}

// The icon above the text: a red disc with a white exclamation mark.
QPixmap iconPicture(int width, int height) {
    QPixmap picture(width, height);
    // A new pixmap has undefined contents; the transparent fill lets the window show around the
    // disc.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for the outline. At 53 by 57 the disc is 49 across and starts at x =
    // 2, y = 4.
    const int size = qMin(width, height) - 4;
    const QRectF disc((width - size) / 2.0, (height - size) / 2.0, size, size);
    QRadialGradient fill(disc.center() - QPointF(size / 6.0, size / 6.0), size * 0.7);
    fill.setColorAt(0, QColor(0xF0, 0x60, 0x50));
    fill.setColorAt(1, QColor(0xB0, 0x10, 0x10));
    p.setBrush(fill);
    p.setPen(QPen(QColor(0x80, 0x00, 0x00), 1.5));
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The mark scales with the disc. At size 49 the bar is 6.125 wide and runs from 18% to 60% of
    // the height, and the dot starts at 68%.
    const double cx = disc.center().x();
    const double w = size / 8.0;
    p.drawRoundedRect(QRectF(cx - w / 2, disc.top() + size * 0.18, w, size * 0.42), w / 3, w / 3);
    p.drawEllipse(QRectF(cx - w * 0.6, disc.top() + size * 0.68, w * 1.2, w * 1.2));
    return picture;
}

// Line breaks as the text box keeps them; CR LF, lone CR and LF all count as one.
QString normalizeBreaks(QString text) {
    // The pair must go first: replacing lone CRs before it would turn one CR LF into two breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Runs an anonymous block on Data_Base; the query goes away with the call.
void executeBlock(const QString& block) {
    TQuery query;
    query.DatabaseName = QStringLiteral("Data_Base");
    query.SQL.Add(block);
    query.ExecSQL();
}

}  // namespace

QString ExceptionMessage(const std::exception& E) {
    if (const auto* ex = dynamic_cast<const Exception*>(&E)) return ex->Message();
    return QString::fromUtf8(E.what());
}

TF_Erro::TF_Erro(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("F_Erro"));
    SetCaption(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(479, 208);
    SetBorderStyle(bsSingle);
    Position = poScreenCenter;
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setPixmap(backgroundPicture(479, 208));
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);

    SpeedButton1 = new TSpeedButton(this, QStringLiteral("&OK"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setFont(MsSansSerif(true));
    SpeedButton1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setPixmap(iconPicture(53, 57));
    Image2->setAttribute(Qt::WA_TranslucentBackground);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    // This has to follow setReadOnly, which resets the interaction flags; it adds selection by
    // keyboard.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette navy = Memo1->palette();
    navy.setColor(QPalette::Text, kNavy);
    navy.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(navy);
    Memo1->setFont(MsSansSerif());

    PopupMenu1 = new TPopupMenu(Memo1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->Add(QStringLiteral("Copiar informações técnicas"), {},
                                              QStringLiteral("Copiarinformaestcnicas1"));
    Copiarinformaestcnicas1->OnClick = [this](QObject* s) { Copiarinformaestcnicas1Click(s); };
    Fechar1 = PopupMenu1->Add(QStringLiteral("Fechar"), QKeySequence(Qt::Key_Return),
                              QStringLiteral("Fechar1"));
    Fechar1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };

    // Image1 lies under everything; the text box is the only control that takes the focus.
    Image1->lower();
    Memo1->setFocus();
    setFocusProxy(Memo1);
}

TF_Erro::~TF_Erro() = default;

void TF_Erro::SpeedButton1Click(QObject*) { SetModalResult(mrOk); }

QString TF_Erro::TechnicalInformation() const {
    // The shown text is read back from Memo1, so both parts belong to the message displayed last.
    const QStringList lines{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(),
                            QString(), QStringLiteral("****** Mensagem Técnica ******"),
                            sMensagemTecnica};
    QString text;
    // Breaks are reduced to LF before being expanded, so mixed endings come out alike: "a", LF,
    // "b" becomes "a", CR LF, "b", CR LF.
    for (const QString& line : lines)
        text += normalizeBreaks(line).replace(QLatin1Char('\n'), QLatin1String("\r\n")) +
                QLatin1String("\r\n");
    return text;
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject*) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(TechnicalInformation());
}

void TF_Erro::Translate(QObject*, const std::exception& E) {
    // An error about a field: its cause is translated, the field is shown before it.
    const auto* field = dynamic_cast<const EFieldError*>(&E);
    const QString message = field ? field->Cause() : ExceptionMessage(E);
    const QString campo = field ? field->Field() : QString();
    if (m_showing > 0) {
        // One of this handler's windows is up: the error waits for it to close.
        m_pending.emplace_back(message, campo);
        return;
    }
    try {
        // A posting error with nothing recorded to list is shown as any other error.
        if (!message.contains(QLatin1String("CTB_ONLINE"), Qt::CaseSensitive) ||
            !inconsistenciaPath())
            mensagemPath(message, campo);
    } catch (...) {
        // Errors queued while the failed window was up are shown before the original error goes on
        // to the caller. showPending handles its own exceptions, so the rethrow below still
        // carries the first one.
        showPending();
        throw;
    }
    showPending();
}

// Shows the queued messages one at a time. One that arrives meanwhile goes to the back of the same
// queue and is picked up by this loop: with B and C waiting and D arriving during B, the order is
// B, C, D.
void TF_Erro::showPending() {
    while (m_showing == 0 && !m_pending.empty()) {
        // Taken by value, since pop_front destroys the element.
        const auto [message, campo] = m_pending.front();
        m_pending.pop_front();
        try {
            if (!message.contains(QLatin1String("CTB_ONLINE"), Qt::CaseSensitive) ||
                !inconsistenciaPath())
                mensagemPath(message, campo);
        } catch (const std::exception& e) {
            // A failure while showing a queued message gets a window of its own. If that fails too
            // it is dropped, so the rest of the queue is still shown.
            try {
                mensagemPath(ExceptionMessage(e));
            } catch (...) {
            }
        } catch (...) {
        }
    }
}

// The count must come back down on both exits. If it stayed above zero, Translate would queue
// every later error and showPending would show none.
int TF_Erro::showModalCounted(TForm* window) {
    ++m_showing;
    try {
        const int result = window->ShowModal();
        --m_showing;
        return result;
    } catch (...) {
        --m_showing;
        throw;
    }
}

void TF_Erro::mensagemPath(const QString& message, const QString& field) {
    // Set before the lookup, so the technical text holds the raw message even when the database
    // cannot be reached.
    sMensagemTecnica = field.isEmpty() ? message : field + QStringLiteral(": ") + message;
    QString text;
    try {
        TQuery query;
        query.DatabaseName = QStringLiteral("Data_Base");
        query.SQL.Add(QStringLiteral("select velor.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        // Bound as a parameter, so quotes in the message cannot break the statement.
        query.ParamByName(QStringLiteral("1")).SetAsString(message);
        query.Open();
        text = query.FieldByName(QStringLiteral("mensagem")).AsString();
    } catch (...) {
        // Without the user-facing text the raw message is shown; this second error is not
        // handed to anyone, so nothing recurses.
        text = message;
    }
    // The field is added after the lookup, because the database is given only the message itself.
    if (!field.isEmpty()) text = field + QStringLiteral(": ") + text;
    Memo1->setPlainText(normalizeBreaks(text));
    Memo1->moveCursor(QTextCursor::Start);
    showModalCounted(this);
}

bool TF_Erro::inconsistenciaPath() {
    // Outside the try block: if recording fails, the error leaves at once and neither the window
    // nor the clearing block is reached.
    executeBlock(QStringLiteral("BEGIN") +
                 QStringLiteral("  VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") +
                 QStringLiteral("END;"));

    // Becomes null if the window is destroyed early, which the release step below tests.
    QPointer<TF_ProcessarContabilizacaoInconsistencia> window;
    std::exception_ptr failure;
    bool listed = false;
    try {
        window = Application().CreateForm<TF_ProcessarContabilizacaoInconsistencia>();
        window->Q_Inconsistencia.Close();
        window->Q_Inconsistencia.Open();
        listed = !window->Q_Inconsistencia.IsEmpty();
        // With no rows the window stays hidden and false is returned, which sends the caller to
        // the ordinary message.
        if (listed) showModalCounted(window);
    } catch (...) {
        // Held back so that the window is released and the clearing block runs before the error is
        // passed on.
        failure = std::current_exception();
    }
    if (window) {
        // Freed once the pending events have been handled (the window's own included).
        TF_ProcessarContabilizacaoInconsistencia* w = window;
        // The window is also the timer's context object, so the release is dropped if it has
        // already been destroyed.
        QTimer::singleShot(0, w, [w] { Application().ReleaseForm(w); });
    }
    try {
        executeBlock(
            QStringLiteral("BEGIN") +
            QStringLiteral("  VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;") +
            QStringLiteral("  DELETE VELOR_FIS.INCONSISTENCIA_CONTABILIZACAO;") +
            QStringLiteral("END;"));
    } catch (...) {
        // An earlier failure takes precedence over one from the clearing block; only without one
        // is the clearing error thrown.
        if (!failure) throw;
    }
    if (failure) std::rethrow_exception(failure);
    return listed;
}
