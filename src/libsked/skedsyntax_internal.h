// Library-private: whether a value text is written exactly as RFC 5545 writes a value of
// its kind. The value grammar builds values and follows the shape of a text; this check
// comes first when a content line is read, so that a text with too many or too few digits,
// a field out of its range or a stray character becomes an error, never a different value.
#ifndef SKEDSYNTAX_INTERNAL_H
#define SKEDSYNTAX_INTERNAL_H

namespace sked {

// True when `text` fits the RFC 5545 grammar of value kind `kind` (a skedvalue_kind number)
// and every number in it lies within its range; true as well for a kind this check does not
// cover (texts, addresses, URIs and the kinds read elsewhere).
bool value_text_fits(int kind, const char *text);

}  // namespace sked

#endif
