/* Shared declarations of the public headers: C linkage and the object handles. */
#ifndef SKEDDEFS_H
#define SKEDDEFS_H

/* SKED_API marks each public declaration: exported from a shared build, nothing else is.
 * The library is compiled with hidden visibility, so only what carries SKED_API reaches the
 * dynamic symbol table; tests/exported_symbols.txt pins that list. On Windows a shared build
 * defines SKED_BUILDING_DLL for itself and SKED_USING_DLL for its users. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(SKED_BUILDING_DLL)
#define SKED_API __declspec(dllexport)
#elif defined(SKED_USING_DLL)
#define SKED_API __declspec(dllimport)
#else
#define SKED_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define SKED_API __attribute__((visibility("default")))
#else
#define SKED_API
#endif

/* Every public enumeration is declared `typedef enum name SKED_ENUM_INT { ... } name;`. In C++
 * that gives it int as its fixed underlying type, so every int is a value of the type: a
 * number outside the listed ones that a C caller passes (1000, -5) is read, stored and
 * returned as the number it is, never as undefined behaviour. C sees a plain enumeration
 * of the same size. */
#ifdef __cplusplus
#define SKED_ENUM_INT : int
#else
#define SKED_ENUM_INT
#endif

/* Everything declared between SKED_BEGIN_DECLS and SKED_END_DECLS has C linkage. */
#ifdef __cplusplus
#define SKED_BEGIN_DECLS extern "C" {
#define SKED_END_DECLS }
#else
#define SKED_BEGIN_DECLS
#define SKED_END_DECLS
#endif

/* Opaque handles: each points at a tagged heap record that only the library sees.
 * Distinct record types let the compiler catch a property passed as a value. */
typedef struct skedcomponent_impl *skedcomponent;
typedef struct skedproperty_impl *skedproperty;
typedef struct skedparameter_impl *skedparameter;
typedef struct skedvalue_impl *skedvalue;

/* Layouts of the text renderers (skedcomponent_as_sked_string_with,
 * skedproperty_as_sked_string_with). The flags are passed with each call, so a rendering
 * in one thread never changes another's.
 * - SKED_RENDER_CLASSIC: the library's own layout, the default of the *_as_sked_string
 *   functions: a name line, one " ;NAME=value" line per parameter, a " :value" line, each
 *   ended by LF.
 * - SKED_RENDER_RFC5545: the layout calendar clients write: each property on one logical
 *   line NAME;PARAM=value:value, lines ended by CR LF.
 * In both, no physical line is longer than 75 octets (without its line end): longer lines
 * are folded (line end and one space) between two characters, never inside a UTF-8
 * sequence or an escape. */
typedef enum skedrender_flags SKED_ENUM_INT {
    SKED_RENDER_CLASSIC = 0,
    SKED_RENDER_RFC5545 = 1
} skedrender_flags;

#endif
