// The task builder driven by arbitrary operations at a small capacity: the
// text always stays shorter than the capacity and terminated. Then the
// header readers over the text built and over the input itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/mem/mem.h"
#include "os/xml/xmltask.h"
#include "os/xml/xmltask_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    static COsMem* s_posmem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    (void)s_posmem;
    if (a_size < 1) return 0;
    COsXmlTask task;
    int32_t capacity = 96 + a_data[0];
    task.m_posxmltaskimpl->m_lCapacity = capacity;
    // Each operation: one byte of kind, one of number, then a name and a
    // value cut from the input at NULs.
    size_t at = 1;
    auto word = [&](std::string& a_out) {
        a_out.clear();
        while (at < a_size && a_data[at] != 0) a_out += static_cast<char>(a_data[at++]);
        if (at < a_size) ++at;
    };
    std::string name, value;
    while (at + 2 <= a_size) {
        uint8_t kind = a_data[at++];
        int32_t number = static_cast<int8_t>(a_data[at++]);
        word(name);
        word(value);
        switch (kind % 16) {
            case 0: task.BeginTask(number, number / 2, value.c_str()); break;
            case 1: task.SetTaskId(number); break;
            case 2: task.SetReplyId(number); break;
            case 3: task.EndTask(); break;
            case 4: task.BeginDocument(name.c_str(), number % 4); break;
            case 5: task.EndDocument(name.c_str()); break;
            case 6: task.ElementBegin(name.c_str(), number % 70); break;
            case 7: task.ElementEnd(name.c_str()); break;
            case 8: task.Element(name.c_str(), value.c_str(), number & 1, number & 2); break;
            case 9: task.Element(name.c_str(), number); break;
            case 10: task.Element(name.c_str(), number * 1e300); break;
            case 11: task.ElementPtr(name.c_str(), static_cast<uintptr_t>(number)); break;
            case 12: task.ElementCdata(name.c_str(), value.c_str()); break;
            case 13: task.ElementAuto(name.c_str(), value.c_str()); break;
            case 14: task.AppendText(value.c_str()); break;
            default: task.Reset(); break;
        }
        int32_t length = task.GetLength();
        if (length < 0 || length >= capacity || std::strlen(task.GetBuffer()) != static_cast<size_t>(length)) abort();
        task.GetError(number & 1);
    }
    uint64_t number = 0;
    XmlTaskGetId(task.GetBuffer(), &number);
    XmlTaskGetReply(task.GetBuffer(), &number);
    XmlTaskGetBytes(task.GetBuffer(), &number);
    std::string input(reinterpret_cast<const char*>(a_data), a_size);
    XmlTaskGetId(input.c_str(), &number);
    XmlTaskGetReply(input.c_str(), &number);
    XmlTaskGetBytes(input.c_str(), &number);
    return 0;
}
