# Warning and sanitizer flags shared by every target of the project. Targets opt in by linking
# kinorell_options, so third-party code (GoogleTest, Qt's generated sources) keeps its own flags.
add_library(kinorell_options INTERFACE)
target_compile_options(kinorell_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                  -Wno-sign-conversion)
if(KINORELL_WERROR)
  target_compile_options(kinorell_options INTERFACE -Werror)
endif()
if(KINORELL_SANITIZE OR KINORELL_FUZZ)
  target_compile_options(kinorell_options INTERFACE -fsanitize=address,undefined
                                                    -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(kinorell_options INTERFACE -fsanitize=address,undefined)
endif()
if(KINORELL_FUZZ)
  # Coverage instrumentation for the libraries; the fuzz targets add the libFuzzer main.
  target_compile_options(kinorell_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
# Qt's text conversions stay explicit: bytes on the wire are never silently decoded.
target_compile_definitions(kinorell_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                      QT_NO_CAST_FROM_BYTEARRAY QT_NO_KEYWORDS)
