/*
 * Walks pointers into a single snapshot of the entries and stops at the first non-empty one, so
 * focus moves at most once.
 */
#include "app/FormView.h"

namespace ds {

int insert(FormView& form) {
    const auto e = form.entries();
    for (const std::string* text :
         {&e.name_field, &e.course_field, &e.sem_field, &e.maX_field, &e.form_no_field,
          &e.contact_no_field, &e.email_id_field, &e.address_field}) {
        if (!text->empty()) {
            form.focusCustomerName();
            return 1;
        }
    }
    return 0;
}

} // namespace ds
