#pragma once

#include <utility>

// The setters of a view model's published values. Each stores the value, then emits the given signals
// in the order given (the property's own signal first, as a rule, then `changed`).

// Emits nothing when the member already holds the value.
template <typename Model, typename Member, typename Value, typename... Signals>
void setNotifying(Model *model, Member &member, Value &&value, Signals... notify)
{
    if (member == value)
        return;
    member = std::forward<Value>(value);
    ((model->*notify)(), ...);
}

// Emits every time (lists, whose comparison costs more than telling the screens again).
template <typename Model, typename Member, typename Value, typename... Signals>
void replaceNotifying(Model *model, Member &member, Value &&value, Signals... notify)
{
    member = std::forward<Value>(value);
    ((model->*notify)(), ...);
}
