# Refuses thread storage in the product's sources: under MinGW-w64 an object
# with a destructor and thread storage duration is destroyed after its storage
# is freed, and the thread's exit crashes the process. No form is let through
# (a trivial one today is a std::string tomorrow).
#
#   cmake -DROOT=<checkout> -P cmake/check_thread_storage.cmake
#       fails naming every file that declares thread storage.
#   cmake -DSELF_TEST=<scratch folder> -P cmake/check_thread_storage.cmake
#       plants one file of each form (and clean ones) in that folder and fails
#       unless the check finds exactly the planted ones.
cmake_minimum_required(VERSION 3.20)

set(SCANNED_FOLDERS base platform installer ui tests bench fuzz)
set(THREAD_STORAGE_PATTERN
    "(^|[^A-Za-z0-9_])(thread_local|__thread|_Thread_local|__declspec[ \t]*\\([ \t]*thread[ \t]*\\))([^A-Za-z0-9_]|$)")

# The files below root's scanned folders that declare thread storage, into out.
function(files_with_thread_storage root out)
  set(found)
  foreach(folder ${SCANNED_FOLDERS})
    file(GLOB_RECURSE sources LIST_DIRECTORIES false
         ${root}/${folder}/*.cpp ${root}/${folder}/*.cc ${root}/${folder}/*.h ${root}/${folder}/*.hpp
         ${root}/${folder}/*.inl ${root}/${folder}/*.in)
    foreach(f ${sources})
      file(READ ${f} text)
      # A comment may name the rule; only code counts.
      string(REGEX REPLACE "//[^\n]*" "" code "${text}")
      string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" code "${code}")
      string(REGEX MATCH "${THREAD_STORAGE_PATTERN}" hit "${code}")
      if(hit)
        file(RELATIVE_PATH rel ${root} ${f})
        list(APPEND found ${rel})
      endif()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(DEFINED SELF_TEST)
  file(REMOVE_RECURSE ${SELF_TEST})
  set(planted
      "platform/a_win.cpp|static thread_local std::vector<char> buf(1 << 20)"
      "base/b.h|thread_local int depth = 0"
      "installer/store/c.cpp|int f() { __thread char* p = nullptr return 0 }"
      "ui/d.cpp|static _Thread_local long n"
      "tests/tools/e.cpp|__declspec( thread ) int counter"
      "bench/f.cpp|void g() {\n    static\n    thread_local std::string s\n}")
  set(clean
      "platform/ok_win.cpp|// thread_local is refused here\nint localThreadCount = 0 // no __thread\n"
      "ui/ok.cpp|/* thread_local\n   in a block comment */ int my_thread_local_count"
      "base/ok.h|static std::thread worker int thread_locals = 1")
  set(expected)
  foreach(entry ${planted} ${clean})
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} rel)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${entry}" ${start} -1 body)
    file(WRITE ${SELF_TEST}/${rel} "${body}\n")
  endforeach()
  foreach(entry ${planted})
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} rel)
    list(APPEND expected ${rel})
  endforeach()
  files_with_thread_storage(${SELF_TEST} found)
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "thread storage check: found [${found}], planted [${expected}]")
  endif()
  message(STATUS "thread storage check finds every planted form and nothing else")
  return()
endif()

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -P cmake/check_thread_storage.cmake")
endif()
files_with_thread_storage(${ROOT} found)
if(found)
  list(JOIN found "\n  " names)
  message(FATAL_ERROR "thread storage (thread_local, __thread) in the product's sources; under MinGW-w64 "
                      "its destructor runs after the storage is gone. Use a buffer per call or per object:\n  ${names}")
endif()
message(STATUS "no thread storage in ${SCANNED_FOLDERS}")
