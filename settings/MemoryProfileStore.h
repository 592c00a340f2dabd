/*
 * Keeps profile values in two maps, one for texts and one for integers, keyed by section and key
 * and guarded by one mutex. Secrets go through the text calls and are held as ordinary texts, so a
 * secret and a text of the same name are one value. Section, key and default must not be null,
 * since they are made into std::string.
 */
#pragma once
// A profile held in memory, for code that must run without a registry (tests, benchmarks).
#include "settings/ProfileStore.h"

#include <map>
#include <mutex>
#include <utility>

class CMemoryProfileStore : public IProfileStore {
public:
    std::string GetProfileString(const char* section, const char* key,
                                 const char* defaultValue) const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_texts.find({section, key});
        return it == m_texts.end() ? std::string(defaultValue) : it->second;
    }
    uint32_t GetProfileInt(const char* section, const char* key,
                           uint32_t defaultValue) const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_ints.find({section, key});
        return it == m_ints.end() ? defaultValue : it->second;
    }
    bool WriteProfileString(const char* section, const char* key,
                            const std::string& value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts[{section, key}] = value;
        return true;
    }
    bool WriteProfileInt(const char* section, const char* key, uint32_t value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ints[{section, key}] = value;
        return true;
    }
    std::string GetProfileSecret(const char* section, const char* key) const override {
        // No lock here: GetProfileString takes it, and std::mutex must not be locked twice by one
        // thread.
        return GetProfileString(section, key, "");
    }
    bool WriteProfileSecret(const char* section, const char* key,
                            const std::string& value) override {
        return WriteProfileString(section, key, value);
    }

private:
    using Name = std::pair<std::string, std::string>;
    // Mutable because the const getters lock it too.
    mutable std::mutex m_mutex;
    // A name can be in both maps at once; an integer read does not see a text of that name.
    std::map<Name, std::string> m_texts;
    std::map<Name, uint32_t> m_ints;
};
