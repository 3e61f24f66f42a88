/* Shared declarations of the public headers: C linkage and the object handles. */
#ifndef SKEDDEFS_H
#define SKEDDEFS_H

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

#endif
