#pragma once

// KINORELL_ADDRESS_SANITIZER is defined where AddressSanitizer is built in (GCC says so with
// __SANITIZE_ADDRESS__, clang with __has_feature): it reserves address space of its own, so a
// case that caps the address space cannot run there.

#if defined(__SANITIZE_ADDRESS__)
#define KINORELL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KINORELL_ADDRESS_SANITIZER 1
#endif
#endif
