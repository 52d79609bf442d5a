# vellumar_add_fuzz_target(NAME name SOURCES ... [LIBS ...] [INSTRUMENT ...])
#
# One fuzz target, built when VELLUMAR_BUILD_FUZZ is on: under clang a
# libFuzzer program (configure with CC=clang CXX=clang++
# -DVELLUMAR_SANITIZE=ON -DVELLUMAR_BUILD_FUZZ=ON, or use preset "fuzz"), under
# GCC a driver that replays the input files it is given. INSTRUMENT names the
# libraries whose branches the fuzzer should see (coverage without libFuzzer's
# main).
function(vellumar_add_fuzz_target)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;INSTRUMENT" ${ARGN})
    if(NOT VELLUMAR_BUILD_FUZZ)
        return()
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        foreach(library IN LISTS F_INSTRUMENT)
            target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
        endforeach()
        add_executable(${F_NAME} ${F_SOURCES})
        target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
        target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/unzip/fuzz/StandaloneDriver.cpp)
    endif()
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
endfunction()
