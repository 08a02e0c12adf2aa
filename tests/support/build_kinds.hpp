#pragma once

// Which build of the programs the suite tests: this build's, the Windows
// programs, another processor's, those for other POSIX systems, a sanitized
// one.
namespace testing_support {

// True when the programs under test are the Windows ones, run through a
// launcher: the few tests that cannot apply there skip themselves.
constexpr bool testing_windows_programs =
#ifdef TESTING_WINDOWS_PROGRAMS
    true;
#else
    false;
#endif

// True when the programs under test are those of another processor, run
// under emulation: the few tests that the emulator cannot pass on skip.
constexpr bool testing_emulated_programs =
#ifdef TESTING_EMULATED_PROGRAMS
    true;
#else
    false;
#endif

// True when the programs under test are built without the Linux-only calls,
// as on other POSIX systems.
constexpr bool testing_other_posix_programs =
#ifdef TESTING_OTHER_POSIX_PROGRAMS
    true;
#else
    false;
#endif

// True in the builds under AddressSanitizer or ThreadSanitizer, whose
// programs map far more memory than any limit a test sets.
constexpr bool sanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// True under ThreadSanitizer, whose runtime takes a signal from the kernel
// at once but calls the program's handler only at its next safe point, with
// the signals then waiting in the order of their numbers, not of their coming.
constexpr bool thread_sanitized =
#if defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace testing_support
