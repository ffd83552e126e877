/*
 * Collects panel nodes with their properties and produces the C records that describe them.
 * Callers add a node and then its properties, since a property goes to the node added last. Texts
 * are copied into a store owned by the builder, and the finished records point into that store and
 * into the nodes.
 */
#include "plugin/PanelBuilder.h"

#include "plugin/HostClient.h"

#include <cstring>

namespace vl::primecal {

PanelBuilder &PanelBuilder::node(std::uint32_t type, std::string_view id, std::string_view parent)
{
    m_nodes.push_back(Node{std::string(id), std::string(parent), type, {}});
    return *this;
}

PanelBuilder &PanelBuilder::text(std::uint32_t property, std::string_view text)
{
    TextRef const kept = keep(text);
    vl_ui_property value{};
    value.id = property;
    value.value_type = VL_VALUE_TEXT;
    // A text value is packed as the pointer in the first eight bytes and its 32-bit length from
    // byte 8 on.
    std::memcpy(value.value, &kept.data, sizeof kept.data);
    std::memcpy(value.value + 8, &kept.length, sizeof kept.length);
    return this->property(value);
}

PanelBuilder &PanelBuilder::number(std::uint32_t property, double number)
{
    vl_ui_property value{};
    value.id = property;
    value.value_type = VL_VALUE_NUMBER;
    std::memcpy(value.value, &number, sizeof number);
    return this->property(value);
}

PanelBuilder &PanelBuilder::boolean(std::uint32_t property, bool flag)
{
    vl_ui_property value{};
    value.id = property;
    value.value_type = VL_VALUE_BOOL;
    value.value[0] = flag ? 1 : 0;
    return this->property(value);
}

PanelBuilder &PanelBuilder::property(vl_ui_property const &value)
{
    // A property set before any node exists is dropped silently.
    if (!m_nodes.empty())
        m_nodes.back().properties.push_back(value);
    return *this;
}

TextRef PanelBuilder::keep(std::string_view text)
{
    // Appending to a deque leaves its existing strings where they are, so earlier pointers stay
    // valid. A vector could move them, and short strings keep their characters inside the object.
    std::string const &stored = m_store.emplace_back(text);
    return TextRef{stored.data(), sdk::clampedLength(stored)};
}

// Call this after the last node and property. The records point at the ids and property arrays
// inside m_nodes, and adding more can move both.
std::vector<vl_ui_node> PanelBuilder::records() const
{
    std::vector<vl_ui_node> records;
    records.reserve(m_nodes.size());
    for (Node const &node : m_nodes) {
        vl_ui_node record{};
        record.struct_size = sizeof record;
        record.type = node.type;
        record.id = node.id.data();
        record.id_len = sdk::clampedLength(node.id);
        record.parent = node.parent.data();
        record.parent_len = sdk::clampedLength(node.parent);
        record.props = node.properties.empty() ? nullptr : node.properties.data();
        record.prop_count = std::uint32_t(node.properties.size());
        records.push_back(record);
    }
    return records;
}

} // namespace vl::primecal
