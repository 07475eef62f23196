#pragma once
#include "ComDataExp/ComDataExport.h"
#include "FakeDialogs.h"
#include "TempDir.h"
#include "XMLSaveDoc/XmlSaveDoc.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace vestra::test {

// The smallest descriptor: a kind and an empty DATA node.
class TTestExport : public TComDataExport {
public:
    TTestExport(const std::string &exportFile, int functionId, const std::string &kind = "RC_G")
        : TComDataExport(kind, "ignored.exe", exportFile, functionId) {}
    void SetDataNode(TXmlSaveDoc &doc) override { doc.AddNode(nullptr, "DATA"); }
};

// A machine of its own under VESTRA_ROOT, with the source product recorded in its registry.
class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char *old = std::getenv("VESTRA_ROOT"))
            oldRoot_ = old;
        setenv("VESTRA_ROOT", root.str().c_str(), 1);
    }
    void TearDown() override {
        if (oldRoot_)
            setenv("VESTRA_ROOT", oldRoot_->c_str(), 1);
        else
            unsetenv("VESTRA_ROOT");
    }
    void RegisterProduct(const std::string &subKey, const std::string &product,
                         const std::string &version) {
        const std::string key = "SOFTWARE\\Halvoret\\" + subKey;
        platform::TRegistryFile::WriteString(RegistryPath(), key, "Product", product);
        platform::TRegistryFile::WriteString(RegistryPath(), key, "Version", version);
    }
    std::string RegistryPath() const { return root.str() + "/var/lib/vestra/registry.ini"; }
    std::string IniFolder() const { return root.str() + "/var/lib/halvoret/tolvanezaimu/ini"; }
    std::string VestraIni() const { return IniFolder() + "/Vestra.ini"; }

    TempDir root;
    FakeDialogs dialogs;

private:
    std::optional<std::string> oldRoot_;
};

} // namespace vestra::test
