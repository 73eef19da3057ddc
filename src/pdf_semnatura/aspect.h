#pragma once

#include <string>

#include "pdf_semnatura/pdf_semnatura.h"

namespace ziri::pdf_semnatura {

// The content of the signature's appearance stream (200 by 60 units).
std::string text_aspect(const InfoSemnatura& info);

}  // namespace ziri::pdf_semnatura
