#include "tests/support/ContainerWriter.h"

#include "common/comtypes.h"

namespace container {

Node Section(std::string name, std::vector<Node> children) {
    Node n;
    n.Name = std::move(name);
    n.Kind = 0;
    n.Children = std::move(children);
    return n;
}

Node Page(std::string name, std::string html, std::vector<Node> children) {
    Node n;
    n.Name = std::move(name);
    n.Kind = 1;
    n.Html = std::move(html);
    n.Children = std::move(children);
    return n;
}

Node TestNode(std::string name, std::string stream, std::vector<Node> children) {
    Node n;
    n.Name = std::move(name);
    n.Kind = 2;
    n.ExtraBytes = std::move(stream);
    n.Children = std::move(children);
    return n;
}

std::string WriteFileList(const std::vector<File>& files) {
    TMemoryStream s;
    for (const File& f : files) {
        s.WriteString(f.Name);
        s.WriteString(f.Data);
    }
    return s.Data();
}

std::string WriteNode(const Node& node, int32_t version) {
    TMemoryStream s;
    s.WriteString(node.Name);
    s.WriteInt(node.NodeId);
    s.WriteInt(node.NodeReserved);
    s.WriteInt(node.Kind);
    s.WriteByte(node.Start);
    s.WriteString(node.Html);
    s.WriteString(node.FilesBytes ? *node.FilesBytes : WriteFileList(node.Files));
    if (version > 1)
        s.WriteString(!node.ExtraBytes.empty() ? node.ExtraBytes : WriteFileList(node.ExtraFiles));
    s.WriteInt(node.ChildCountOverride.value_or(static_cast<int32_t>(node.Children.size())));
    for (const Node& c : node.Children)
        s.WriteBytes(WriteNode(c, version));
    return s.Data();
}

std::string WriteBook(const Book& b) {
    TMemoryStream s;
    s.WriteInt(b.Version);
    std::string notice = b.Notice;
    notice.resize(18, '\0');
    s.WriteBytes(notice);
    s.WriteString(b.Title);
    s.WriteString(b.Authors);
    s.WriteString(b.Organisation);
    s.WriteString(b.Skipped);
    if (b.Version >= 2) {
        s.WriteString(b.Email);
        s.WriteString(b.OrganisationNote);
        s.WriteString(b.Phone);
        s.WriteString(b.BookVersion);
        s.WriteString(b.Description);
    }
    if (b.Version >= 3) {
        s.WriteByte(b.NoCopy);
        s.WriteByte(b.ColorScheme);
    }
    s.WriteDouble(b.UpdateDate);
    s.WriteInt(b.NodeCountOverride.value_or(static_cast<int32_t>(b.Nodes.size())));
    for (const Node& n : b.Nodes)
        s.WriteBytes(WriteNode(n, b.Version));
    s.WriteBytes(b.Trailing);
    return s.Data();
}

}  // namespace container
