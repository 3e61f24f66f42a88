/* Shared declarations of the public headers: C linkage and the object handles. */
#ifndef SKEDDEFS_H
#define SKEDDEFS_H

/* Everything declared between SKED_BEGIN_DECLS and SKED_END_DECLS has C linkage and is
 * exported from a shared build; the library is compiled with hidden visibility otherwise,
 * so nothing internal leaks into the dynamic symbol table. */
#if defined(__GNUC__) || defined(__clang__)
#define SKED_VISIBILITY_PUSH _Pragma("GCC visibility push(default)")
#define SKED_VISIBILITY_POP _Pragma("GCC visibility pop")
#else
#define SKED_VISIBILITY_PUSH
#define SKED_VISIBILITY_POP
#endif

#ifdef __cplusplus
#define SKED_BEGIN_DECLS extern "C" { SKED_VISIBILITY_PUSH
#define SKED_END_DECLS SKED_VISIBILITY_POP }
#else
#define SKED_BEGIN_DECLS SKED_VISIBILITY_PUSH
#define SKED_END_DECLS SKED_VISIBILITY_POP
#endif

/* Opaque handles: each points at a tagged heap record that only the library sees.
 * Distinct record types let the compiler catch a property passed as a value. */
typedef struct skedcomponent_impl *skedcomponent;
typedef struct skedproperty_impl *skedproperty;
typedef struct skedparameter_impl *skedparameter;
typedef struct skedvalue_impl *skedvalue;

#endif
