#include "auth/TokenJson.h"

#include "text/SecureWipe.h"

void WipeJsonStrings(nlohmann::json& value) {
    if (value.is_string()) {
        WipeText(value.get_ref<std::string&>());
    } else if (value.is_structured()) {
        for (auto& item : value) WipeJsonStrings(item);
    }
}

std::string JsonStringField(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}
