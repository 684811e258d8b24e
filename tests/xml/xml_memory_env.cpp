// Every test of this program runs with a memory service, as a program of the
// family does: the parser and the task builder take their memory from it.
#include <gtest/gtest.h>

#include "os/mem/mem.h"

namespace {

class MemoryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_posmem = new COsMem(OS_MEM_METHOD_MALLOC, 1); }
    void TearDown() override {
        delete m_posmem;
        m_posmem = nullptr;
    }

private:
    COsMem* m_posmem = nullptr;
};

::testing::Environment* const s_environment = ::testing::AddGlobalTestEnvironment(new MemoryEnvironment);

}  // namespace
