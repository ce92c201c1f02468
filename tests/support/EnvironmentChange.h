// Sets environment variables for one test and puts the old values back afterwards.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <map>
#include <optional>
#include <string>

namespace ds::test {

class EnvironmentChange {
public:
    // An empty optional unsets the variable, while an empty string is still passed to qputenv.
    void set(const char* name, const std::optional<std::string>& value) {
        // Only the first change of a name saves its value: after setting "1" and then "2", the
        // destructor restores what stood before "1".
        if (!saved_.count(name))
            saved_[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
        if (value)
            qputenv(name, QByteArray::fromStdString(*value));
        else
            qunsetenv(name);
    }
    ~EnvironmentChange() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    // An entry with nullopt marks a variable that was unset, so it is removed again.
    std::map<std::string, std::optional<QByteArray>> saved_;
};

} // namespace ds::test
