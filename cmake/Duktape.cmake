# Duktape, the ECMAScript engine that runs the stand-in viewer's Script nodes: Debian's
# duktape-dev ships it as one amalgamated C file, built here as a static library of its own.
# Its licence is MIT (Debian: "expat"), which allows building it into our stand-ins.
#
# It is compiled as C++ so that its errors are C++ exceptions (stack unwinding runs our
# destructors where a longjmp would skip them), with its configuration header generated from
# Debian's at the place the header keeps for overrides: the execution timeout check (a script
# that loops ends) and a fatal handler of ours. Its own warnings are not ours to fix: it is
# built without our warning flags and its header is a system header to our code.
set(VELMORA_DUKTAPE_SOURCE /usr/share/duktape CACHE PATH "Folder with Duktape's amalgamated source")
if(NOT EXISTS ${VELMORA_DUKTAPE_SOURCE}/duktape.c)
  message(FATAL_ERROR "Duktape's source is missing: install duktape-dev")
endif()
set(VELMORA_DUKTAPE_DIR ${PROJECT_BINARY_DIR}/duktape)
file(READ ${VELMORA_DUKTAPE_SOURCE}/duk_config.h VELMORA_DUK_CONFIG)
string(REPLACE "/* __OVERRIDE_DEFINES__ */" [=[
/* VelmoraBase: errors as C++ exceptions, a time limit per call, our fatal handler. */
#define DUK_USE_CPP_EXCEPTIONS
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_LIGHTFUNC_BUILTINS
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) velmora_duktape_timed_out(udata)
#define DUK_USE_FATAL_HANDLER(udata, msg) velmora_duktape_fatal(udata, msg)
duk_bool_t velmora_duktape_timed_out(void* udata);
void velmora_duktape_fatal(void* udata, const char* msg);
]=] VELMORA_DUK_CONFIG "${VELMORA_DUK_CONFIG}")
file(WRITE ${VELMORA_DUKTAPE_DIR}/duk_config.h.new "${VELMORA_DUK_CONFIG}")
configure_file(${VELMORA_DUKTAPE_DIR}/duk_config.h.new ${VELMORA_DUKTAPE_DIR}/duk_config.h COPYONLY)
# Beside the generated header: duktape.h includes "duk_config.h" from its own folder first.
configure_file(${VELMORA_DUKTAPE_SOURCE}/duktape.h ${VELMORA_DUKTAPE_DIR}/duktape.h COPYONLY)
configure_file(${VELMORA_DUKTAPE_SOURCE}/duktape.c ${VELMORA_DUKTAPE_DIR}/duktape.cpp COPYONLY)

add_library(velmora_duktape STATIC ${VELMORA_DUKTAPE_DIR}/duktape.cpp)
target_include_directories(velmora_duktape SYSTEM PUBLIC ${VELMORA_DUKTAPE_DIR})
target_compile_options(velmora_duktape PRIVATE -w)
