#pragma once
// Test helper: lists of fresh elements of one kind, for building arrays.

#include "platform/Arrays.h"

#include <cstddef>
#include <memory>

namespace talv::test
{

template <typename Element> TransducerList MakeElements(std::size_t n)
{
    TransducerList list;
    for (std::size_t i = 0; i < n; ++i)
        list.push_back(std::make_shared<Element>());
    return list;
}

} // namespace talv::test
