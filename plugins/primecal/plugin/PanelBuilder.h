#pragma once

// Builds the node records of a panel definition. Every text handed to the
// host is copied into the builder's store first, where it stays at a fixed
// address until the builder is released (after the define call returns).

#include <velmora/plugin.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vl::primecal {

struct TextRef
{
    char const *data = nullptr;
    std::uint32_t length = 0;
};

class PanelBuilder
{
public:
    struct Node
    {
        std::string id;
        std::string parent;
        std::uint32_t type = 0;
        std::vector<vl_ui_property> properties;
    };

    PanelBuilder &node(std::uint32_t type, std::string_view id, std::string_view parent);
    PanelBuilder &title(std::string_view text) { return this->text(1, text); }
    PanelBuilder &text(std::uint32_t property, std::string_view text);
    PanelBuilder &number(std::uint32_t property, double value);
    PanelBuilder &boolean(std::uint32_t property, bool value);
    PanelBuilder &property(vl_ui_property const &value);
    PanelBuilder &hidden() { return boolean(4, false); }
    TextRef keep(std::string_view text);

    std::vector<Node> const &nodes() const { return m_nodes; }

    // The node records, pointing into this builder; valid while it lives.
    std::vector<vl_ui_node> records() const;

private:
    std::vector<Node> m_nodes;
    std::deque<std::string> m_store;
};

} // namespace vl::primecal
