// The company logo of the shared database routines (see U_VELOR.h): the one routine that
// needs the image classes, kept apart so that the others link without them.
#include <QImage>

#include "platform/db/DB.h"
#include "plugin/U_VELOR.h"

namespace {

// The LOGOTIPO of the company the statement's WHERE clause names; nothing when it has
// none or it cannot be read.
std::unique_ptr<QImage> logotipo(const QString& where, const QVariant& empresa) {
    try {
        TQuery q;
        q.DatabaseName = QStringLiteral("Data_Base");
        q.SQL.Add(QStringLiteral("SELECT LOGOTIPO FROM VELOR_FIS.EMPRESA"));
        q.SQL.Add(where);
        if (empresa.isValid())
            q.ParamByName(QStringLiteral("EMPRESA")).SetAsFloat(empresa.toDouble());
        q.Open();
        if (q.IsEmpty() || q.FieldByName(QStringLiteral("LOGOTIPO")).IsNull()) return nullptr;
        auto image = std::make_unique<QImage>();
        if (!image->loadFromData(q.FieldByName(QStringLiteral("LOGOTIPO")).AsBytes()))
            return nullptr;
        return image;
    } catch (...) {
        // A missing or unreadable logo is a company without a logo.
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<QImage> GetLogotipoEmpresa() {
    return logotipo(QStringLiteral(" WHERE CODIGO_EMPRESA = VELOR.PKG_VELOR.GET_EMPRESA"),
                    QVariant());
}

std::unique_ptr<QImage> GetLogotipoEmpresa(double empresa) {
    return logotipo(QStringLiteral(" WHERE CODIGO_EMPRESA = :EMPRESA"), empresa);
}
