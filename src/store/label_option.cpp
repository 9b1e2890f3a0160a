/*
 * Writes the option as "Y" or an empty value, and reads any non-blank value as ticked, not only
 * "Y".
 */
#include "store/label_option.h"

#include "core/text.h"
#include "store/data_module.h"
#include "store/key_values.h"

namespace app {

bool saveLabelOption(store::DataModule& data, bool ticked) {
    return store::writeVariable(data.table("tbSISTEM"), store::kSettingsLayout, "CBBOOK", ticked ? "Y" : "");
}

bool labelOptionTicked(store::DataModule& data) {
    auto v = store::readVariable(data.table("tbSISTEM"), store::kSettingsLayout, "CBBOOK");
    return v && !core::trim(*v).empty();
}

}  // namespace app
