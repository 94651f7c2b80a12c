#pragma once
// Anim-tree assets made by MkData's object command from text written in the test, registered so
// trees reach them by handle, and played over kit or keyframe animations.
#include "Tools/Engine/Anim/AnimNode.h"
#include "Tools/Engine/Anim/AnimTree.h"
#include "Tools/Engine/Anim/AnimTreeAsset.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Anim/OutputNode.h"
#include "Tools/MkData/DataCommands.h"
#include "tests/Engine/Anim/AnimTestSupport.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

/// One key of a node: its name, editor type ("System.Int32", ...) and value text; or a nested
/// object of keys.
struct TreeKey
{
    std::string m_Name;
    std::string m_Type;
    std::string m_Value;
    std::vector<TreeKey> m_Children = {};
    bool m_IsObject = false;
};

inline TreeKey IntKey(const std::string& name, int value)
{
    return TreeKey{name, "System.Int32", std::to_string(value)};
}
inline TreeKey FloatKey(const std::string& name, float value)
{
    std::ostringstream text;
    text.precision(9);
    text << value;
    return TreeKey{name, "System.Single", text.str()};
}
inline TreeKey StringKey(const std::string& name, const std::string& value)
{
    return TreeKey{name, "System.String", value};
}
inline TreeKey BoolKey(const std::string& name, bool value)
{
    return TreeKey{name, "System.Boolean", value ? "true" : "false"};
}
/// An array key: the values separated by spaces.
inline TreeKey IntArrayKey(const std::string& name, const std::vector<int>& values)
{
    std::string text;
    for (int value : values)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return TreeKey{name, "System.Int32[]", text};
}
inline TreeKey FloatArrayKey(const std::string& name, const std::vector<float>& values)
{
    std::ostringstream text;
    text.precision(9);
    for (size_t i = 0; i < values.size(); ++i)
        text << (i ? " " : "") << values[i];
    return TreeKey{name, "System.Single[]", text.str()};
}
inline TreeKey AssetKey(const std::string& name, const std::string& id)
{
    return TreeKey{name, "QN.Utility.Util.IntermediateAsset", id};
}
inline TreeKey VectorKey(const std::string& name, float x, float y, float z)
{
    std::ostringstream text;
    text.precision(9);
    text << x << " " << y << " " << z;
    return TreeKey{name, "Microsoft.DirectX.Vector3", text.str()};
}
/// A nested object (a list is one of type "System.Collections.ArrayList").
inline TreeKey ObjectKey(const std::string& name, const std::string& type, std::vector<TreeKey> children)
{
    return TreeKey{name, type, "", std::move(children), true};
}

/// A node of "NodeDatas": its data name (after "QN.Data.AnimTreeData+") and keys.
struct TreeNodeText
{
    std::string m_Kind;
    std::vector<TreeKey> m_Keys;
};

/// Text as XML character data.
inline std::string XmlEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

inline std::string KeyText(const TreeKey& key)
{
    if (!key.m_IsObject)
        // Texts go in the value attribute, which keeps their spaces.
        return "<_Object name=\"" + key.m_Name + "\" type=\"" + key.m_Type + "\" value=\"" + XmlEscaped(key.m_Value) +
               "\"/>\n";
    std::string text = "<_Object name=\"" + key.m_Name + "\" type=\"" + key.m_Type + "\">\n";
    for (const TreeKey& child : key.m_Children)
        text += KeyText(child);
    return text + "</_Object>\n";
}

/// The object-data text of a tree.
inline std::string TreeText(const std::vector<TreeNodeText>& nodes)
{
    std::string text = "<_Object name=\"AnimTree\" type=\"QN.Data.AnimTreeData\">\n"
                       "<_Object name=\"NodeDatas\" type=\"System.Collections.ArrayList\">\n";
    for (const TreeNodeText& node : nodes)
    {
        text += "<_Object name=\"Item\" type=\"QN.Data.AnimTreeData+" + node.m_Kind + "\">\n";
        for (const TreeKey& key : node.m_Keys)
            text += KeyText(key);
        text += "</_Object>\n";
    }
    return text + "</_Object>\n</_Object>\n";
}

inline TreeNodeText OutputText(int input, int extractMotion = 0)
{
    TreeNodeText node{"OutputNodeData", {IntKey("InputFrom", input)}};
    if (extractMotion)
        node.m_Keys.push_back(IntKey("ExtractMotion", extractMotion));
    return node;
}

inline TreeNodeText AnimText(const std::string& animationId, int loopCount = 1)
{
    return TreeNodeText{"AnimNodeData", {AssetKey("Animation", animationId), IntKey("LoopCount", loopCount)}};
}

inline TreeNodeText LinkText(const std::string& kind, int input)
{
    return TreeNodeText{kind, {IntKey("InputFrom", input)}};
}

class AnimTreeTest : public AnimTest
{
protected:
    static constexpr const char* kWalkId = "00000000-0000-0000-0000-0000000000a1";
    static constexpr const char* kCurveId = "00000000-0000-0000-0000-0000000000a2";
    static constexpr const char* kTreeId = "00000000-0000-0000-0000-0000000000c1";

    void SetUp() override
    {
        AnimTest::SetUp();
        AnimTreeAsset::Register();
    }

    void TearDown() override
    {
        for (auto& pTree : m_Trees)
            if (pTree->IsInitialized())
                pTree->Uninitialize();
        m_Trees.clear();
        while (!m_TreeAssets.empty())
            FreeTree(m_TreeAssets.back());
        AnimTest::TearDown();
    }

    /// A walk of 1 s moving 2 units a second on a chain of three bones.
    void LoadWalk(float duration = 1.0f, float speed = 2.0f)
    {
        Load("Walk", MakeKitPack(3, {speed}, duration), kWalkId);
    }

    /// A tree asset built from the nodes' text, registered under `pId`.
    AnimTreeAsset* LoadTree(const std::vector<TreeNodeText>& nodes, const char* pId = kTreeId,
                            const char* pName = "Tree.animtree")
    {
        const std::string bytes = MkData::MakeObjectData(TreeText(nodes), "tree", ICompression::COMPLEVEL_NONE);
        return LoadTreeBytes(std::vector<char>(bytes.begin(), bytes.end()), pId, pName);
    }

    AnimTreeAsset* LoadTreeBytes(std::vector<char> bytes, const char* pId = kTreeId,
                                 const char* pName = "Tree.animtree")
    {
        AnimTreeAsset* pAsset = new AnimTreeAsset;
        pAsset->SetPackageID(1, nullptr);
        pAsset->Init(ResourceID(pId), pName, false);
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        pAsset->Init(&serializer);
        ResourceSystem::Instance()->AddResource(pAsset);
        m_TreeAssets.push_back(pAsset);
        return pAsset;
    }

    void FreeTree(AnimTreeAsset* pAsset)
    {
        m_TreeAssets.erase(std::find(m_TreeAssets.begin(), m_TreeAssets.end(), pAsset));
        ResourceSystem::Instance()->RemoveResource(pAsset);
        pAsset->Uninit();
        delete pAsset;
    }

    /// A tree playing the asset of `pId`, initialised; uninitialised by the fixture.
    AnimTree* Play(const char* pId = kTreeId, ResourceHandle* pPlayer = nullptr)
    {
        m_Trees.emplace_back(new AnimTree);
        AnimTree::InitializeDesc desc{Handle(pId), pPlayer, nullptr};
        m_Trees.back()->Initialize(&desc);
        return m_Trees.back().get();
    }

    /// A tree of the nodes as the tree asset `index`, playing.
    AnimTree* PlayNodes(const std::vector<TreeNodeText>& nodes, int index = 0)
    {
        char id[40];
        std::snprintf(id, sizeof(id), "00000000-0000-0000-0000-0000000002%02x", index);
        LoadTree(nodes, id);
        return Play(id);
    }

    /// The node below the tree's output node as a T, or null.
    template <class T> static T* Below(AnimTree* pTree)
    {
        return dynamic_cast<T*>(pTree->LazyGetParentNode()->GetChild());
    }

    static AnimTreeNodes::AnimNode* AnimNodeBelow(AnimTreeNodes::Node* pNode)
    {
        while (auto* pPass = dynamic_cast<AnimTreeNodes::PassThroughNode*>(pNode))
            pNode = pPass->GetChild();
        return dynamic_cast<AnimTreeNodes::AnimNode*>(pNode);
    }

    static AnimTreeNodes::AnimNode* AnimNodeOf(AnimTree* pTree) { return AnimNodeBelow(pTree->LazyGetParentNode()); }
    /// The local time of the anim node below `pNode`.
    static float LocalTime(AnimTreeNodes::Node* pNode)
    {
        return AnimNodeBelow(pNode)->GetIBlendedAnim()->GetLocalTime();
    }

    std::vector<AnimTreeAsset*> m_TreeAssets;
    std::vector<std::unique_ptr<AnimTree>> m_Trees;
};
