// The component factory: loading modules from the platform library's directory, the entry
// symbol, creating components and querying their interfaces.
#include "NexP_Factory.h"

#include <gtest/gtest.h>

#include "KelmorTestSupport.h"
#include "Kelmor_Repository.h"

namespace {

TEST(FactoryTest, LoadsTheRepositoryModuleFromTheLibraryDirectory) {
  // Nothing sets LD_LIBRARY_PATH: the module is found beside libFendral.
  ASSERT_TRUE(NexP::Factory::LoadLibraryFactory("libKelmor_Repository"));
  EXPECT_TRUE(NexP::Factory::LoadLibraryFactory("libKelmor_Repository"));
  EXPECT_TRUE(NexP::Factory::LoadLibraryFactory("libKelmor_Repository.so"));
}

TEST(FactoryTest, RefusesModulesItCannotUse) {
  EXPECT_FALSE(NexP::Factory::LoadLibraryFactory("libNoSuchModule"));
  EXPECT_FALSE(NexP::Factory::LoadLibraryFactory(""));
  // A name is a file name; a path would bypass the search order.
  EXPECT_FALSE(NexP::Factory::LoadLibraryFactory("../lib/libKelmor_Repository"));
  // libFendral is a shared object beside the module but has no entry symbol.
  EXPECT_FALSE(NexP::Factory::LoadLibraryFactory("libFendral"));
}

TEST(FactoryTest, CreatesOnlyClassesThatAModuleMakes) {
  ASSERT_TRUE(NexP::Factory::LoadLibraryFactory("libKelmor_Repository"));
  EXPECT_EQ(NexP::Factory::CreateInstance(Fen::XUID()), nullptr);
  EXPECT_EQ(NexP::Factory::CreateInstance(Fen::XUID("{00000000-0000-0000-0000-000000000001}")),
            nullptr);
  // Interface identifiers are not classes.
  EXPECT_EQ(NexP::Factory::CreateInstance(Kelmor::IRepository::GetIID()), nullptr);
}

TEST(FactoryTest, ComponentAnswersItsInterfacesAndNothingElse) {
  ASSERT_TRUE(NexP::Factory::LoadLibraryFactory("libKelmor_Repository"));
  NexI::IInterface* component = NexP::Factory::CreateInstance(Kelmor::GetRepositoryClassId());
  ASSERT_NE(component, nullptr);

  void* base = nullptr;
  EXPECT_TRUE(component->QueryInterface(NexI::IInterface::GetIID(), &base));
  EXPECT_EQ(static_cast<NexI::IInterface*>(base), component);
  void* own = nullptr;
  EXPECT_TRUE(component->QueryInterface(Kelmor::IComponent::GetIID(), &own));
  EXPECT_EQ(static_cast<NexI::IInterface*>(static_cast<Kelmor::IComponent*>(own)), component);
  void* repository = nullptr;
  EXPECT_TRUE(component->QueryInterface(Kelmor::IRepository::GetIID(), &repository));
  EXPECT_NE(repository, nullptr);

  void* unknown = &base;
  EXPECT_FALSE(
      component->QueryInterface(Fen::XUID("{00000000-0000-0000-0000-000000000001}"), &unknown));
  EXPECT_EQ(unknown, nullptr);
  EXPECT_FALSE(component->QueryInterface(Kelmor::IRepository::GetIID(), nullptr));

  // Two components are independent objects.
  NexI::IInterface* second = NexP::Factory::CreateInstance(Kelmor::GetRepositoryClassId());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, component);
  second->Release();
  static_cast<Kelmor::IComponent*>(own)->Release();
}

}  // namespace
