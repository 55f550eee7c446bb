# The Wine tests of the Windows build (included by tests/wine/CMakeLists.txt when building for
# Windows). The platform test and the fake client are linked statically, so that they run in a
# Wine prefix with no DLL path (tests/wine/run_wine_test.sh, as in the Linux build).
add_executable(platform_wine_test platform_wine_test.cpp ${win32_sources})
target_include_directories(platform_wine_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(platform_wine_test PRIVATE kinorell_options user32 advapi32)
target_link_options(platform_wine_test PRIVATE -static)

add_executable(fake_client_win fake_client_win.cpp)
target_include_directories(fake_client_win PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(fake_client_win PRIVATE kinorell_options user32)
target_link_options(fake_client_win PRIVATE -static ${fake_client_link_flags})

add_test(NAME wine.platform
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_wine_test.sh ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(wine.platform PROPERTIES LABELS "wine;windows" TIMEOUT 600)

# Kinorell.exe as installed (cmake --install), in a Wine prefix on a virtual display, against the
# Linux side's simulated servers and scripted client (kinorell-sim of the Linux build) and the
# Windows fake client; then the installer, installed silently. Skipped, with the reason, when the
# Linux build's kinorell-sim or the installer is missing.
set(KINORELL_LINUX_SIM "${PROJECT_SOURCE_DIR}/build/tools/sim/kinorell-sim" CACHE FILEPATH
    "kinorell-sim of the Linux build, for the Windows end-to-end test")
add_test(NAME wine.e2e
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_e2e_test.sh --build ${PROJECT_BINARY_DIR}
                 --sim ${KINORELL_LINUX_SIM}
                 --fake-client $<TARGET_FILE:fake_client_win>)
# Not beside the window tests: its clicks and waits want the cores they share.
set_tests_properties(wine.e2e PROPERTIES LABELS "wine;windows;e2e" TIMEOUT 900
                                         SKIP_RETURN_CODE 77 RESOURCE_LOCK wine_display)
