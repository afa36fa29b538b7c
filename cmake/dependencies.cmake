# Every third-party library the engine uses is wired here, once.

find_package(Threads REQUIRED)
find_package(Python 3.9 REQUIRED COMPONENTS Interpreter Development.Module)

# Arrow C++ and Parquet C++ come from the pinned pyarrow wheel: its headers and
# its bundled shared libraries, so the extension shares them with pyarrow.
execute_process(
  COMMAND "${Python_EXECUTABLE}" -c
          "import pyarrow; print(pyarrow.get_include()); print(pyarrow.get_library_dirs()[0])"
  OUTPUT_VARIABLE _pyarrow_paths
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _pyarrow_found)
if(NOT _pyarrow_found EQUAL 0)
  message(FATAL_ERROR "pyarrow is needed to build vantora (pip install pyarrow)")
endif()
string(REPLACE "\n" ";" _pyarrow_paths "${_pyarrow_paths}")
list(GET _pyarrow_paths 0 PYARROW_INCLUDE_DIR)
list(GET _pyarrow_paths 1 PYARROW_LIBRARY_DIR)
file(GLOB _arrow_lib "${PYARROW_LIBRARY_DIR}/libarrow.so.[0-9]*")
file(GLOB _parquet_lib "${PYARROW_LIBRARY_DIR}/libparquet.so.[0-9]*")
if(NOT _arrow_lib OR NOT _parquet_lib)
  message(FATAL_ERROR "libarrow/libparquet not found in ${PYARROW_LIBRARY_DIR}")
endif()
message(STATUS "Arrow from pyarrow: ${_arrow_lib}")

add_library(vantora_arrow INTERFACE)
target_include_directories(vantora_arrow SYSTEM INTERFACE "${PYARROW_INCLUDE_DIR}")
target_link_libraries(vantora_arrow INTERFACE "${_arrow_lib}")
add_library(vantora_parquet INTERFACE)
target_link_libraries(vantora_parquet INTERFACE vantora_arrow "${_parquet_lib}")

# Standalone Asio, header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(vantora_asio INTERFACE)
target_include_directories(vantora_asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
target_compile_definitions(vantora_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(vantora_asio INTERFACE Threads::Threads)
# Asio 1.22 turns co_await on for clang only with libc++'s <experimental/coroutine>;
# clang with libstdc++ has standard coroutines too (the fuzzers build with clang).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_definitions(vantora_asio INTERFACE ASIO_HAS_CO_AWAIT=1)
  # clang 14 cannot emit -fsanitize=function data for the split parts of a coroutine.
  target_compile_options(vantora_asio INTERFACE -fno-sanitize=function)
endif()

find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
# HTTPS downloads of the web sources.
find_package(CURL REQUIRED)

# The pyarrow wheel's libparquet exports a bundled copy of OpenSSL's functions. In a binary
# whose libraries list libparquet before the system's libcrypto, libcrypto's calls to its
# own functions bind to those copies, and the first real use (Python's hashlib, a TLS
# handshake) crashes inside libcrypto. Every binary that links the engine names the
# system's OpenSSL and libcurl first, kept even where the linker would drop them as not
# yet needed.
set(VANTORA_SYSTEM_OPENSSL_FIRST
    "-Wl,--push-state,--no-as-needed" OpenSSL::Crypto OpenSSL::SSL CURL::libcurl "-Wl,--pop-state")

# Binaries built here find the wheel's libraries without any environment setting.
set(CMAKE_BUILD_RPATH "${PYARROW_LIBRARY_DIR}")
