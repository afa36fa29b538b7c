/*
 * Holds the process-wide lists that static registrars append to, and a name-to-type map filled at
 * module initialisation. Each is a function-local static, so registrars running in other files'
 * static initialisers find it already constructed, whatever the initialisation order.
 */
#include "python/lib/registry.h"

#include <map>
#include <string>

namespace vantora::py {

std::vector<PyMethodDef>& function_entries() {
  static std::vector<PyMethodDef> entries;
  return entries;
}

std::vector<ClassEntry>& class_entries() {
  static std::vector<ClassEntry> entries;
  return entries;
}

namespace {
std::map<std::string, PyTypeObject*, std::less<>>& created_types() {
  static std::map<std::string, PyTypeObject*, std::less<>> types;
  return types;
}
}  // namespace

PyTypeObject* registered_type(std::string_view name) {
  auto& types = created_types();
  auto found = types.find(name);
  return found == types.end() ? nullptr : found->second;
}

void remember_type(std::string_view name, PyTypeObject* type) {
  created_types().insert_or_assign(std::string(name), type);
}

}  // namespace vantora::py
