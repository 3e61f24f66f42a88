// Recurrence rule iterator and recurrence sets (work in progress: every call ends at once).
#include "skedrecur.h"

#include "skederror.h"
#include "skedinternal.h"

extern "C" {

skedrecur_iterator skedrecur_iterator_new(skedrecurrencetype, skedtimetype) {
    skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
    return nullptr;
}
int skedrecur_iterator_next(skedrecur_iterator it, skedtimetype *next) {
    SKED_CHECK_ARG(it!=0);
    SKED_CHECK_ARG(next!=0);
    return 0;
}
void skedrecur_iterator_skip_to(skedrecur_iterator it, skedtimetype) { SKED_CHECK_ARG(it!=0); }
void skedrecur_iterator_free(skedrecur_iterator) {}

skedrecur_set skedrecur_set_new(skedtimetype) {
    skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
    return nullptr;
}
int skedrecur_set_add_rrule(skedrecur_set set, skedrecurrencetype) { SKED_CHECK_ARG(set!=0); return 0; }
int skedrecur_set_add_exrule(skedrecur_set set, skedrecurrencetype) { SKED_CHECK_ARG(set!=0); return 0; }
int skedrecur_set_add_rdate(skedrecur_set set, skedtimetype) { SKED_CHECK_ARG(set!=0); return 0; }
int skedrecur_set_add_exdate(skedrecur_set set, skedtimetype) { SKED_CHECK_ARG(set!=0); return 0; }
skedrecur_set skedrecur_set_new_from_component(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
    return nullptr;
}
int skedrecur_set_next(skedrecur_set set, skedtimetype *next) {
    SKED_CHECK_ARG(set!=0);
    SKED_CHECK_ARG(next!=0);
    return 0;
}
void skedrecur_set_skip_to(skedrecur_set set, skedtimetype) { SKED_CHECK_ARG(set!=0); }
void skedrecur_set_free(skedrecur_set) {}

}  // extern "C"
