// Loading the module and calling its exports.
#include "host/ModuleLibrary.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <stdexcept>
#include <string>

namespace host {

// Maps the module into the process with dlopen, turns its three exported names into function
// pointers and forwards calls to them. load() comes before any export and libExit() before
// unload(), which closes the library and clears the handle and the pointers. After that a call
// throws through requireLoaded() and does not jump through a null pointer.
ModuleLibrary::~ModuleLibrary() { unload(); }

void ModuleLibrary::load(const QString& path) {
    unload();
    // RTLD_NOW binds every symbol here, so an unresolved one fails the load and not some later
    // call. RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
    // afterwards.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(std::string("Não foi possível carregar o módulo: ") + dlerror());
    auto resolve = [&](const char* name) {
        void* symbol = dlsym(handle, name);
        if (!symbol) {
            // The handle is still only local at this point, so unload() could not release it.
            dlclose(handle);
            throw std::runtime_error(std::string("O módulo não exporta ") + name);
        }
        return reinterpret_cast<Export>(symbol);
    };
    m_dbSync = resolve("DBSync");
    m_relBalancete = resolve("Ex_F_RelBalancete");
    m_libExit = resolve("LibExit");
    m_handle = handle;
}

void ModuleLibrary::unload() {
    if (!m_handle) return;
    dlclose(m_handle);
    m_handle = nullptr;
    m_dbSync = m_relBalancete = m_libExit = nullptr;
}

static void requireLoaded(ModuleLibrary::Export e) {
    if (!e) throw std::runtime_error("O módulo não está carregado");
}

void ModuleLibrary::dbSync(std::uintptr_t connection) const {
    requireLoaded(m_dbSync);
    m_dbSync(0, connection, 0);
}

void ModuleLibrary::openRelBalancete(bool modal) const {
    requireLoaded(m_relBalancete);
    // The exports share one signature of three integers; the flag travels in the second, as 1 for
    // modal and 0 otherwise.
    m_relBalancete(0, modal ? 1 : 0, 0);
}

void ModuleLibrary::libExit() const {
    requireLoaded(m_libExit);
    m_libExit(0, 0, 0);
}

QString ModuleLibrary::defaultPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libbalancete.so"));
}

}  // namespace host
