// Portuguese texts of the errno values a file operation meets.
#include "platform/core/SystemReason.h"

#include <cerrno>

// Maps an errno value to a short Portuguese reason, returned as a QString, through a single switch
// that keeps no state. The texts are lower case and carry no final stop, so a caller can set them
// inside a longer message. They match the texts of SystemReasonText value for value, so a change
// of wording here needs the same change there, or the two layers would report one failure
// differently.
QString SystemReason(int err) {
    switch (err) {
        case ENOENT:
            return QStringLiteral("arquivo ou pasta inexistente");
        case EACCES:
            return QStringLiteral("permissão negada");
        case EPERM:
            return QStringLiteral("operação não permitida");
        case ENOSPC:
            return QStringLiteral("não há espaço livre no disco");
        case EDQUOT:
            return QStringLiteral("a cota de disco do usuário foi excedida");
        case EROFS:
            return QStringLiteral("o disco só permite leitura");
        case EISDIR:
            return QStringLiteral("é uma pasta");
        case ENOTDIR:
            return QStringLiteral("uma parte do caminho não é uma pasta");
        case ENAMETOOLONG:
            return QStringLiteral("nome de arquivo longo demais");
        case ELOOP:
            return QStringLiteral("links simbólicos em excesso (ou em círculo) no caminho");
        case EEXIST:
            return QStringLiteral("o arquivo já existe");
        case EBUSY:
            return QStringLiteral("o arquivo ou dispositivo está em uso");
        case ETXTBSY:
            return QStringLiteral("o arquivo está em uso por um programa");
        case EIO:
            return QStringLiteral("erro de leitura ou gravação no disco");
        case ENOMEM:
            return QStringLiteral("memória insuficiente");
        // The limit of the process and that of the whole system share one text, since the user
        // sees the same effect.
        case EMFILE:
        case ENFILE:
            return QStringLiteral("arquivos abertos em excesso");
        case EFBIG:
            return QStringLiteral("arquivo grande demais");
        case EXDEV:
            return QStringLiteral("o destino está em outro disco");
        case EINVAL:
            return QStringLiteral("argumento inválido");
        case ENXIO:
        case ENODEV:
            return QStringLiteral("dispositivo inexistente");
        case EAGAIN:
            return QStringLiteral("recurso temporariamente indisponível");
        case EINTR:
            return QStringLiteral("operação interrompida");
        default:
            // The number stays in the text so that an unlisted error can still be looked up.
            return QStringLiteral("erro do sistema %1").arg(err);
    }
}
