// Python entry points of the H3 and S2-style cell functions.
#include "core/domain/transforms/geo/h3_index.h"
#include "core/domain/transforms/geo/s2_cell.h"
#include "python/docstrings/functions.h"
#include "python/lib/args.h"
#include "python/lib/errors.h"
#include "python/lib/registry.h"

namespace vantora::py {
namespace {

// lat, lng and resolution are all required. resolution is read as 0..255, and any narrower range
// is left to latlng_to_h3, whose error is raised as a Python exception.
PyObject* latlng_to_h3_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"latlng_to_h3", {"lat", "lng", "resolution"}, 3};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    double lat = 0;
    double lng = 0;
    std::uint8_t resolution = 0;
    // The parse result is tested first within the condition, so a refused call never dereferences
    // it.
    if (!arguments || !arguments->f64(0, &lat) || !arguments->f64(1, &lng) ||
        !arguments->u8(2, &resolution)) {
      return nullptr;
    }
    Result<std::uint64_t> cell = vantora::geo::latlng_to_h3(lat, lng, resolution);
    if (!cell.ok()) return raise_core_error(cell.error());
    // The cell is an unsigned 64-bit value and is returned as a non-negative int.
    return PyLong_FromUnsignedLongLong(*cell);
  });
}

// latlng_to_s2 and coord_to_s2_cell share their arguments and result.
template <const char* kName, Result<std::uint64_t> (*kEncode)(double, double, std::optional<std::uint8_t>)>
PyObject* s2_encode_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // Only lat and lon are required; level may be omitted.
    static const Signature signature{kName, {"lat", "lon", "level"}, 2};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    double lat = 0;
    double lon = 0;
    std::optional<std::uint8_t> level;
    if (!arguments || !arguments->f64(0, &lat) || !arguments->f64(1, &lon) ||
        !arguments->optional_u8(2, &level)) {
      return nullptr;
    }
    Result<std::uint64_t> cell = kEncode(lat, lon, level);
    if (!cell.ok()) return raise_core_error(cell.error());
    return PyLong_FromUnsignedLongLong(*cell);
  });
}

// A template argument of type const char* needs a named object with linkage, so the names are
// constexpr arrays rather than string literals.
constexpr char kLatlngToS2[] = "latlng_to_s2";
constexpr char kCoordToS2Cell[] = "coord_to_s2_cell";

PyObject* s2_cell_to_coord_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"s2_cell_to_coord", {"cell_id"}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::uint64_t cell_id = 0;
    // u64 accepts the full unsigned range. Whether the value is a valid cell is decided by
    // s2_cell_to_coord.
    if (!arguments || !arguments->u64(0, &cell_id)) return nullptr;
    Result<geo::S2CellCentre> centre = vantora::geo::s2_cell_to_coord(cell_id);
    if (!centre.ok()) return raise_core_error(centre.error());
    // Returns a (latitude, longitude) tuple of two floats.
    return Py_BuildValue("(dd)", centre->latitude, centre->longitude);
  });
}


// Each registrar adds one module-level function. as_method casts the fastcall entry to the
// PyCFunction type that PyMethodDef stores.
const FunctionRegistrar kLatlngToH3{{
    "latlng_to_h3", as_method(latlng_to_h3_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kLatlngToH3}};
const FunctionRegistrar kLatlngToS2Function{{
    "latlng_to_s2", as_method(s2_encode_entry<kLatlngToS2, vantora::geo::latlng_to_s2>),
    METH_FASTCALL | METH_KEYWORDS,
    docs::kLatlngToS2}};
const FunctionRegistrar kCoordToS2CellFunction{{
    "coord_to_s2_cell", as_method(s2_encode_entry<kCoordToS2Cell, vantora::geo::coord_to_s2_cell>),
    METH_FASTCALL | METH_KEYWORDS,
    docs::kCoordToS2Cell}};
const FunctionRegistrar kS2CellToCoord{{
    "s2_cell_to_coord", as_method(s2_cell_to_coord_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kS2CellToCoord}};

}  // namespace
}  // namespace vantora::py
