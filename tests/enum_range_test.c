/* Numbers outside an enumeration, as a C caller may pass them: 1000 and -5 go to every
 * public function family that takes an enumeration. Each call must return what its
 * header says it gives for an unknown number (null, 0, a kind read back unchanged) and
 * must not be undefined behaviour: CI builds this program and the library with clang's
 * -fsanitize=enum (the "enum" preset), which stops at the first load of a number as an
 * enumeration that cannot hold it. Written in C, where passing such a number is plain
 * code. Exits 0 when every check holds, 1 (with a line per failure) otherwise. */
#include <stdio.h>
#include <string.h>

#include "sked.h"

static int failures = 0;

#define CHECK(cond)                                                              \
    do {                                                                         \
        if (!(cond)) {                                                           \
            printf("%s:%d: check failed: %s (n = %d)\n", __FILE__, __LINE__, #cond, n); \
            ++failures;                                                          \
        }                                                                        \
    } while (0)

static void names_and_maps(int n) {
    CHECK(skedenum_component_kind_to_string((skedcomponent_kind)n) == NULL);
    CHECK(skedenum_property_kind_to_string((skedproperty_kind)n) == NULL);
    CHECK(skedenum_parameter_kind_to_string((skedparameter_kind)n) == NULL);
    CHECK(skedenum_value_kind_to_string((skedvalue_kind)n) == NULL);
    CHECK(skedenum_property_kind_to_value_kind((skedproperty_kind)n) == SKED_NO_VALUE);
    CHECK(skedenum_value_kind_by_prop((skedproperty_kind)n) == SKED_NO_VALUE);
    CHECK(skedenum_weekday_to_string((skedrecurrencetype_weekday)n) == NULL);
    CHECK(skedenum_recurrence_to_string((skedrecurrencetype_frequency)n) == NULL);
    CHECK(skedenum_method_to_string((skedproperty_method)n) == NULL);
    CHECK(skederror_strerror((skederrorenum)n) != NULL);
}

static void components(int n) {
    skedcomponent c = skedcomponent_new((skedcomponent_kind)n);
    CHECK(c != NULL);
    if (c) {
        CHECK((int)skedcomponent_isa(c) == n);
        skedcomponent_free(c);
    }
    c = skedcomponent_vanew((skedcomponent_kind)n, (void *)NULL);
    CHECK(c != NULL);
    if (c) skedcomponent_free(c);

    skedcomponent cal = skedparser_parse_string(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT\nEND:VCALENDAR\n");
    CHECK(cal != NULL);
    if (!cal) return;
    CHECK(skedcomponent_count_components(cal, (skedcomponent_kind)n) == 0);
    CHECK(skedcomponent_get_first_component(cal, (skedcomponent_kind)n) == NULL);
    CHECK(skedcomponent_get_next_component(cal, (skedcomponent_kind)n) == NULL);
    skedcomponent event = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT);
    CHECK(skedcomponent_count_properties(event, (skedproperty_kind)n) == 0);
    CHECK(skedcomponent_get_first_property(event, (skedproperty_kind)n) == NULL);
    CHECK(skedcomponent_get_next_property(event, (skedproperty_kind)n) == NULL);
    CHECK(skedcomponent_get_property(event, (skedproperty_kind)n) == NULL);
    skedcomponent_free(cal);
}

static void properties(int n) {
    skedproperty p = skedproperty_new((skedproperty_kind)n);
    CHECK(p != NULL);
    if (p) {
        CHECK((int)skedproperty_isa(p) == n);
        skedproperty_free(p);
    }
    p = skedproperty_new_attendee("mailto:a@example.com");
    CHECK(p != NULL);
    if (!p) return;
    skedproperty_add_parameter(p, skedparameter_new_role(SKED_ROLE_CHAIR));
    /* The parameter cursor does not filter by kind: it walks the one parameter. */
    CHECK(skedproperty_get_first_parameter(p, (skedparameter_kind)n) != NULL);
    CHECK(skedproperty_get_next_parameter(p, (skedparameter_kind)n) == NULL);
    CHECK(skedproperty_get_parameter(p, (skedparameter_kind)n) == NULL);
    skedproperty_remove_parameter(p, (skedparameter_kind)n);
    CHECK(skedproperty_count_parameters(p) == 1);
    skedproperty_free(p);

    /* An enumerated datum is stored as the number it is. */
    p = skedproperty_new_method((skedproperty_method)n);
    CHECK(p != NULL);
    if (p) {
        CHECK((int)skedproperty_get_method(p) == n);
        skedproperty_set_method(p, (skedproperty_method)n);
        CHECK((int)skedproperty_get_method(p) == n);
        skedproperty_free(p);
    }
}

static void parameters(int n) {
    skedparameter p = skedparameter_new((skedparameter_kind)n);
    CHECK(p != NULL);
    if (p) {
        CHECK((int)skedparameter_isa(p) == n);
        skedparameter_free(p);
    }
    CHECK(skedparameter_new_from_string((skedparameter_kind)n, "x") == NULL);

    /* The enumerated families keep whatever number they are given. */
    p = skedparameter_new_role((skedparameter_role)n);
    CHECK(p != NULL);
    if (p) {
        CHECK((int)skedparameter_get_role(p) == n);
        skedparameter_set_role(p, (skedparameter_role)n);
        CHECK((int)skedparameter_get_role(p) == n);
        skedparameter_free(p);
    }
    p = skedparameter_new_range((skedparameter_range)n);
    CHECK(p != NULL);
    if (p) {
        CHECK((int)skedparameter_get_range(p) == n);
        skedparameter_free(p);
    }
}

static void values(int n) {
    skedvalue v = skedvalue_new((skedvalue_kind)n);
    CHECK(v != NULL);
    if (v) {
        CHECK((int)skedvalue_isa(v) == n);
        CHECK(skedvalue_as_sked_string(v) == NULL);
        skedvalue_free(v);
    }
    CHECK(skedvalue_new_from_string((skedvalue_kind)n, "x") == NULL);
    skedproperty error = NULL;
    v = skedvalue_new_from_string_with_error((skedvalue_kind)n, "x", &error);
    CHECK(v == NULL);
    if (error) skedproperty_free(error);
    /* skedparser_parse_value stops the process for a kind it has no reading for, as its
     * header says; it is left out. */

    v = skedvalue_new_method((skedproperty_method)n);
    CHECK(v != NULL);
    if (v) {
        CHECK((int)skedvalue_get_method(v) == n);
        skedvalue_set_method(v, (skedproperty_method)n);
        CHECK((int)skedvalue_get_method(v) == n);
        skedvalue_free(v);
    }
}

int main(void) {
    const int numbers[] = {1000, -5};
    for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
        names_and_maps(numbers[i]);
        components(numbers[i]);
        properties(numbers[i]);
        parameters(numbers[i]);
        values(numbers[i]);
    }
    if (failures) printf("%d checks failed\n", failures);
    return failures ? 1 : 0;
}
