// The loaded trial balance module: dlopen of libbalancete.so, its three exports resolved
// by name, and the unload. Exported: host::ModuleLibrary.
#pragma once

#include <QString>
#include <cstdint>

namespace host {

class ModuleLibrary {
  public:
    using Export = void (*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);

    ModuleLibrary() = default;
    ~ModuleLibrary();  // unloads when still loaded (LibExit is the caller's to run first)
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Loads the library and resolves DBSync, Ex_F_RelBalancete and LibExit. Throws
    // std::runtime_error with the loader's text when the file or an export is missing.
    void load(const QString& path);
    bool loaded() const { return m_handle != nullptr; }
    void unload();

    // The exports. Exceptions the module raises propagate to the caller.
    void dbSync(std::uintptr_t connection) const;
    void openRelBalancete(bool modal) const;
    void libExit() const;

    // The module's file beside the running executable.
    static QString defaultPath();

  private:
    void* m_handle = nullptr;
    Export m_dbSync = nullptr;
    Export m_relBalancete = nullptr;
    Export m_libExit = nullptr;
};

}  // namespace host
