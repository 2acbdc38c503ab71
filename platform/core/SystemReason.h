// The operating system's reason for a failed call, in the user's language (Portuguese),
// for messages that name a file: "arquivo ou pasta inexistente" rather than the C
// library's English text. Qt-free, for the writers below the Qt layer.
//
// Exported: SystemReasonText.
#pragma once

#include <cerrno>
#include <string>

// The reason an errno value ERR stands for (UTF-8), in lower case and without a final full
// stop. A value without a text of its own reads "erro do sistema N".
inline std::string SystemReasonText(int err) {
    switch (err) {
        case ENOENT:
            return "arquivo ou pasta inexistente";
        case EACCES:
            return "permissão negada";
        case EPERM:
            return "operação não permitida";
        case ENOSPC:
            return "não há espaço livre no disco";
        case EDQUOT:
            return "a cota de disco do usuário foi excedida";
        case EROFS:
            return "o disco só permite leitura";
        case EISDIR:
            return "é uma pasta";
        case ENOTDIR:
            return "uma parte do caminho não é uma pasta";
        case ENAMETOOLONG:
            return "nome de arquivo longo demais";
        case ELOOP:
            return "links simbólicos em excesso (ou em círculo) no caminho";
        case EEXIST:
            return "o arquivo já existe";
        case EBUSY:
            return "o arquivo ou dispositivo está em uso";
        case ETXTBSY:
            return "o arquivo está em uso por um programa";
        case EIO:
            return "erro de leitura ou gravação no disco";
        case ENOMEM:
            return "memória insuficiente";
        case EMFILE:
        case ENFILE:
            return "arquivos abertos em excesso";
        case EFBIG:
            return "arquivo grande demais";
        case EXDEV:
            return "o destino está em outro disco";
        case EINVAL:
            return "argumento inválido";
        case ENXIO:
        case ENODEV:
            return "dispositivo inexistente";
        case EAGAIN:
            return "recurso temporariamente indisponível";
        case EINTR:
            return "operação interrompida";
        default:
            return "erro do sistema " + std::to_string(err);
    }
}
