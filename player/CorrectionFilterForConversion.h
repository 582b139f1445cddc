#pragma once

#include <atomic>

/** Whether B-format conversions apply the correction filter: the toolbar's correction-filter toggle sets it, the
    file list's convert flow reads it. Message thread. */
inline std::atomic<bool> correctionFilterForConversion{false};
