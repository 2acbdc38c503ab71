// The company logo of the shared database routines (see U_VELOR.h): the one routine that
// needs the image classes, kept apart so that the others link without them.
#include <QImage>

#include "platform/db/DB.h"
#include "routines/U_VELOR.h"

std::unique_ptr<QImage> GetLogotipoEmpresa() {
    try {
        TQuery q;
        q.DatabaseName = QStringLiteral("Data_Base");
        q.SQL.Add(QStringLiteral("SELECT LOGOTIPO FROM VELOR_FIS.EMPRESA"));
        q.SQL.Add(QStringLiteral(" WHERE CODIGO_EMPRESA = VELOR.PKG_VELOR.GET_EMPRESA"));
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
