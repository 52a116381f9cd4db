/*
 * Turns the bytes of a MSH 4.1 file into an MshContent by walking it section by section through an
 * MshCursor that reads either text or little-endian binary. MshParser::parse checks $MeshFormat
 * first, then dispatches each section header, and checks at the end that $Nodes and $Elements were
 * both present. Entities are created from $Entities, or from the first $Nodes or $Elements block
 * that names them when that section is absent. NodeTagIndex maps file node tags to positions in
 * the node arrays, so $Nodes must be read before $Elements can resolve its node tags.
 */
#include "msh_parser.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "msh_cursor.hpp"

namespace quarn::detail
{
    namespace
    {
        // Indexed by dimension 0 to 3, these words name entities in error messages, with an
        // appended "s" for plurals.
        constexpr std::array< std::string_view, 4 > ENTITY_KINDS { "point",
            "curve", "surface", "volume" };

        // The linear element types a model is made of, by MSH type number.
        struct ElementKind
        {
            // The dimension the element needs its block's entity to have.
            std::int32_t dimension;
            // How many node tags follow the element tag in each element record.
            index_t nb_nodes;
        };

        // Used only to choose the wording of the unsupported-type error in element_kind.
        bool is_higher_order( std::int32_t type )
        {
            return ( type >= 8 && type <= 14 ) || ( type >= 16 && type <= 31 )
                || type == 92 || type == 93;
        }

        // Node tags are dense in files gmsh writes, sparse in some others:
        // a table indexed by tag when the declared range is small enough,
        // a hash map otherwise.
        class NodeTagIndex
        {
        public:
            // A table is chosen when the tag span is under four slots per node plus 1024. For
            // example, 1000 nodes tagged 1 to 1000 give a span of 999, under 5024, so a table of
            // 1000 slots is used. The same 1000 nodes spread up to tag 10^9 use the hash map. An
            // inverted range, which read_nodes lets through only when there are no nodes, also
            // goes to the map.
            void reset( std::uint64_t min_tag, std::uint64_t max_tag,
                std::uint64_t nb_nodes )
            {
                // Both stores are cleared so that no tag from a previous reset survives whichever
                // mode is chosen now.
                dense_.clear();
                sparse_.clear();
                min_tag_ = min_tag;
                is_dense_ = max_tag >= min_tag
                    && max_tag - min_tag < 4 * nb_nodes + 1024;
                if ( is_dense_ )
                {
                    dense_.assign( max_tag - min_tag + 1, NO_ID );
                }
                else
                {
                    sparse_.reserve( nb_nodes );
                }
            }

            // False when the tag is already known.
            bool insert( std::uint64_t tag, index_t node )
            {
                // The table slot is taken without a range check, so callers must pass a tag within
                // [min_tag, max_tag]; read_nodes checks this before every insert.
                if ( is_dense_ )
                {
                    auto& slot = dense_[tag - min_tag_];
                    if ( slot != NO_ID )
                    {
                        return false;
                    }
                    slot = node;
                    return true;
                }
                return sparse_.emplace( tag, node ).second;
            }

            [[nodiscard]] index_t find( std::uint64_t tag ) const
            {
                // Unlike insert, lookups are range-checked here, because element records carry
                // node tags that were never checked against the declared range.
                if ( is_dense_ )
                {
                    if ( tag < min_tag_ || tag - min_tag_ >= dense_.size() )
                    {
                        return NO_ID;
                    }
                    return dense_[tag - min_tag_];
                }
                const auto found = sparse_.find( tag );
                return found == sparse_.end() ? NO_ID : found->second;
            }

        private:
            // Records which of the two stores reset chose; only that one is filled or searched.
            bool is_dense_ { true };
            std::uint64_t min_tag_ { 0 };
            // Slot tag - min_tag_ holds the node's position, or NO_ID while no node has that tag.
            std::vector< index_t > dense_;
            absl::flat_hash_map< std::uint64_t, index_t > sparse_;
        };

        class MshParser
        {
        public:
            MshParser( std::string_view filename, std::string_view bytes )
                : cursor_ { filename, bytes }
            {
            }

            // Each loop turn consumes one whole section, so the next line read must be a header
            // starting with '$' and holding a name.
            MshContent parse()
            {
                read_format();
                while ( !cursor_.at_end() )
                {
                    const auto header = cursor_.line();
                    if ( !header.starts_with( '$' ) || header.size() < 2 )
                    {
                        // Only the first 32 characters are quoted, so a long or binary line cannot
                        // flood the message.
                        cursor_.fail( "expected a section header, found \"",
                            header.substr( 0, 32 ), "\"" );
                    }
                    read_section( header.substr( 1 ) );
                }
                // Relabels the cursor so that the missing-section errors below are not blamed on
                // the last section read.
                cursor_.set_section( "the file" );
                if ( !has_nodes_ )
                {
                    cursor_.fail( "there is no $Nodes section" );
                }
                if ( !has_elements_ )
                {
                    cursor_.fail( "there is no $Elements section" );
                }
                // Moving the content out leaves this parser empty; parse is meant to run once per
                // parser.
                return std::move( content_ );
            }

        private:
            // The line holds three fields. Runs of spaces or tabs count as one separator, so "4.1
            // 0\t8" still splits into "4.1", "0" and "8".
            void read_format()
            {
                if ( cursor_.at_end() || cursor_.line() != "$MeshFormat" )
                {
                    cursor_.fail(
                        "not a MSH file: it does not start with $MeshFormat" );
                }
                const auto format = cursor_.line();
                std::vector< std::string_view > fields;
                for ( std::size_t start = 0; start < format.size(); )
                {
                    const auto end = std::min(
                        format.find_first_of( " \t", start ), format.size() );
                    if ( end > start )
                    {
                        fields.push_back( format.substr( start, end - start ) );
                    }
                    // Stepping past the separator found, or past the end, ensures the loop always
                    // advances and ends.
                    start = end + 1;
                }
                if ( fields.size() != 3 )
                {
                    cursor_.fail( "malformed $MeshFormat line \"",
                        format.substr( 0, 32 ),
                        "\", expected \"4.1 <file-type> <data-size>\"" );
                }
                if ( fields[0] != "4.1" )
                {
                    cursor_.fail( "MSH version ", fields[0],
                        " is not supported, only version 4.1 is read" );
                }
                if ( fields[1] != "0" && fields[1] != "1" )
                {
                    cursor_.fail( "unknown file type \"", fields[1],
                        "\" in $MeshFormat, expected 0 (ASCII) or 1 (binary)" );
                }
                if ( fields[2] != "8" )
                {
                    cursor_.fail( "data size ", fields[2],
                        " is not supported, only 8-byte size_t is read" );
                }
                // The cursor is switched to binary before the marker is read, so the marker is
                // read as a binary integer. A big-endian writer's 1 then reads with its bytes
                // reversed, as 0x01000000, which gets its own message.
                if ( fields[1] == "1" )
                {
                    cursor_.set_binary( true );
                    const auto one
                        = static_cast< std::uint32_t >( cursor_.integer() );
                    if ( one == 0x01000000u )
                    {
                        cursor_.fail( "the binary file is big-endian, only "
                                      "little-endian files are read" );
                    }
                    if ( one != 1 )
                    {
                        cursor_.fail( "the binary endianness marker is ", one,
                            " instead of 1" );
                    }
                }
                cursor_.expect_end( "MeshFormat" );
            }

            // The section name is set first so that every error raised while reading the section
            // names it.
            void read_section( std::string_view name )
            {
                cursor_.set_section( concatenate( "$", name ) );
                if ( name == "PhysicalNames" )
                {
                    once( has_names_, name );
                    read_physical_names();
                }
                else if ( name == "Entities" )
                {
                    once( has_entities_, name );
                    // Without $Entities, block_entity creates entities from node blocks. An
                    // $Entities section read after $Nodes would then add tags already created and
                    // fail on duplicates, so the order is checked here instead.
                    if ( has_nodes_ )
                    {
                        cursor_.fail(
                            "section $Entities comes after $Nodes, it must "
                            "come before" );
                    }
                    read_entities();
                }
                else if ( name == "PartitionedEntities" )
                {
                    cursor_.fail( "partitioned meshes ($PartitionedEntities) "
                                  "are not supported" );
                }
                else if ( name == "Nodes" )
                {
                    once( has_nodes_, name );
                    read_nodes();
                }
                else if ( name == "Elements" )
                {
                    once( has_elements_, name );
                    // Element records give node tags, which only node_index_ can resolve, and
                    // node_index_ is filled by $Nodes.
                    if ( !has_nodes_ )
                    {
                        cursor_.fail( "section $Elements comes before $Nodes, "
                                      "it must come after" );
                    }
                    read_elements();
                }
                else if ( name.starts_with( "End" ) || name == "MeshFormat" )
                {
                    cursor_.fail(
                        "unexpected \"$", name.substr( 0, 32 ), "\"" );
                }
                else
                {
                    cursor_.skip_section( name );
                }
            }

            // Each section is allowed once. A second $Nodes, for example, would reset node_index_
            // and lose the tags that earlier elements rely on.
            void once( bool& seen, std::string_view name )
            {
                if ( seen )
                {
                    cursor_.fail( "section $", name,
                        " appears twice, repeated sections are not "
                        "supported" );
                }
                seen = true;
            }

            void read_physical_names()
            {
                // Written as text even in binary files.
                const auto binary = cursor_.is_binary();
                // The previous mode is restored at the end, so the sections around this one are
                // still read as binary.
                cursor_.set_binary( false );
                const auto nb = cursor_.size();
                cursor_.require( nb, 7, 7, "physical names" );
                for ( std::uint64_t n = 0; n < nb; ++n )
                {
                    const auto dimension = cursor_.integer();
                    const auto tag = cursor_.integer();
                    if ( dimension < 0 || dimension > 3 )
                    {
                        cursor_.fail( "physical group dimension ", dimension,
                            " is not 0, 1, 2 or 3" );
                    }
                    // The key is the pair (dimension, tag). A repeated pair takes the name read
                    // last.
                    content_.physical_names[{ dimension, tag }]
                        = cursor_.quoted();
                }
                cursor_.expect_end( "PhysicalNames" );
                cursor_.set_binary( binary );
            }

            void read_entities()
            {
                // All four counts come before any record, so they are read first.
                std::array< std::uint64_t, 4 > counts {};
                for ( auto& count : counts )
                {
                    count = cursor_.size();
                }
                // The shortest record of each kind: a tag, the point or
                // box, and empty lists.
                constexpr std::array< std::size_t, 4 > ascii_bytes { 10, 18, 18,
                    18 };
                constexpr std::array< std::size_t, 4 > binary_bytes { 36, 68,
                    68, 68 };
                // Dimensions are read in increasing order. Each entity's bounding tags are then
                // looked up among entities of one dimension lower, which were all read in an
                // earlier turn.
                for ( std::int32_t dimension = 0; dimension < 4; ++dimension )
                {
                    cursor_.require( counts[dimension], ascii_bytes[dimension],
                        binary_bytes[dimension],
                        concatenate( ENTITY_KINDS[dimension], "s" ) );
                    auto& entities = content_.entities[dimension];
                    entities.reserve( counts[dimension] );
                    for ( std::uint64_t e = 0; e < counts[dimension]; ++e )
                    {
                        read_entity( dimension );
                    }
                }
                cursor_.expect_end( "Entities" );
            }

            // Reads one record: a tag, then 3 reals (a point) or 6 reals (a box) that are read and
            // dropped, then physical tags and, above dimension 0, signed bounding tags.
            void read_entity( std::int32_t dimension )
            {
                const auto tag = cursor_.integer();
                if ( tag <= 0 )
                {
                    cursor_.fail( ENTITY_KINDS[dimension], " tag ", tag,
                        " is not positive" );
                }
                MshEntity entity;
                entity.tag = tag;
                for ( int value = 0; value < ( dimension == 0 ? 3 : 6 );
                      ++value )
                {
                    cursor_.real();
                }
                const auto nb_physicals = cursor_.size();
                // For physical tags, 2 and 4 are the shortest ASCII and binary size of one tag: a
                // digit with a separator, or a 4-byte integer.
                cursor_.require( nb_physicals, 2, 4, "physical tags" );
                entity.physical_tags.reserve( nb_physicals );
                for ( std::uint64_t p = 0; p < nb_physicals; ++p )
                {
                    entity.physical_tags.push_back( cursor_.integer() );
                }
                if ( dimension > 0 )
                {
                    const auto nb_boundaries = cursor_.size();
                    cursor_.require( nb_boundaries, 2, 4, "bounding entities" );
                    for ( std::uint64_t b = 0; b < nb_boundaries; ++b )
                    {
                        // The sign of a bounding tag gives orientation and is dropped. Zero has no
                        // entity. INT32_MIN is rejected because its absolute value does not fit
                        // back into a 32-bit tag.
                        const auto signed_tag = cursor_.integer();
                        const auto boundary_tag = static_cast< std::int32_t >(
                            std::llabs( std::int64_t { signed_tag } ) );
                        const auto& index
                            = content_.entity_index[dimension - 1];
                        const auto found = index.find( boundary_tag );
                        if ( signed_tag == 0 || signed_tag == INT32_MIN
                            || found == index.end() )
                        {
                            cursor_.fail( ENTITY_KINDS[dimension], " ", tag,
                                " is bounded by unknown ",
                                ENTITY_KINDS[dimension - 1], " ", signed_tag );
                        }
                        // Repeats are dropped, so a closed curve whose two ends are one point
                        // lists that point once. boundaries holds positions in the lower
                        // dimension's entity vector, not file tags.
                        if ( std::find( entity.boundaries.begin(),
                                 entity.boundaries.end(), found->second )
                            == entity.boundaries.end() )
                        {
                            entity.boundaries.push_back( found->second );
                        }
                    }
                }
                add_entity( dimension, std::move( entity ) );
            }

            // entity_index maps a file tag to the entity's position in its dimension's vector. The
            // returned reference stays valid only until another entity of the same dimension is
            // added.
            MshEntity& add_entity( std::int32_t dimension, MshEntity entity )
            {
                auto& entities = content_.entities[dimension];
                const auto tag = entity.tag;
                if ( !content_.entity_index[dimension]
                          .emplace(
                              tag, static_cast< index_t >( entities.size() ) )
                          .second )
                {
                    cursor_.fail(
                        "two ", ENTITY_KINDS[dimension], "s have tag ", tag );
                }
                entities.push_back( std::move( entity ) );
                return entities.back();
            }

            // The entity a $Nodes or $Elements block refers to. Without an
            // $Entities section, blocks introduce the entities themselves.
            MshEntity& block_entity( std::int32_t dimension, std::int32_t tag )
            {
                // The dimension comes straight from the file, so it is checked before it indexes
                // any of the four per-dimension arrays.
                if ( dimension < 0 || dimension > 3 )
                {
                    cursor_.fail( "entity dimension ", dimension,
                        " is not 0, 1, 2 or 3" );
                }
                const auto found = content_.entity_index[dimension].find( tag );
                if ( found != content_.entity_index[dimension].end() )
                {
                    return content_.entities[dimension][found->second];
                }
                if ( has_entities_ )
                {
                    cursor_.fail( "a block refers to unknown ",
                        ENTITY_KINDS[dimension], " ", tag );
                }
                // An entity created here has only its tag: no physical tags and no bounding
                // entities.
                if ( tag <= 0 )
                {
                    cursor_.fail( ENTITY_KINDS[dimension], " tag ", tag,
                        " is not positive" );
                }
                MshEntity entity;
                entity.tag = tag;
                return add_entity( dimension, std::move( entity ) );
            }

            void read_nodes()
            {
                // The header holds the block count, the node count, and the smallest and largest
                // node tag, in that order.
                const auto nb_blocks = cursor_.size();
                const auto nb_nodes = cursor_.size();
                const auto min_tag = cursor_.size();
                const auto max_tag = cursor_.size();
                // Each node block header takes at least 8 characters in ASCII, or 20 bytes in
                // binary: three 4-byte integers and an 8-byte count.
                cursor_.require( nb_blocks, 8, 20, "node blocks" );
                cursor_.require( nb_nodes, 8, 32, "nodes" );
                // Node positions are stored as index_t and NO_ID marks an unknown node, so the
                // count must stay below NO_ID.
                if ( nb_nodes >= NO_ID )
                {
                    cursor_.fail( "declares ", nb_nodes,
                        " nodes, more than a model can index" );
                }
                if ( nb_nodes > 0 && ( min_tag == 0 || min_tag > max_tag ) )
                {
                    cursor_.fail( "node tag range [", min_tag, ", ", max_tag,
                        "] is invalid" );
                }
                // The index is sized once from the declared range, so every block's tags must fall
                // inside that range, which the tag loop below checks.
                node_index_.reset( min_tag, max_tag, nb_nodes );
                content_.node_tags.reserve( nb_nodes );
                content_.node_points.reserve( nb_nodes );
                for ( std::uint64_t block = 0; block < nb_blocks; ++block )
                {
                    const auto dimension = cursor_.integer();
                    const auto tag = cursor_.integer();
                    const auto parametric = cursor_.integer();
                    const auto nb = cursor_.size();
                    // Called before nb_coordinates is derived, so a dimension outside 0 to 3 is
                    // rejected before it is used in that count.
                    block_entity( dimension, tag );
                    if ( parametric != 0 && parametric != 1 )
                    {
                        cursor_.fail(
                            "parametric flag ", parametric, " is not 0 or 1" );
                    }
                    // Parametric nodes carry one extra value per entity dimension after x, y and
                    // z. For example, a parametric node on a surface has 5 values, and the last 2
                    // are skipped.
                    const auto nb_coordinates
                        = 3 + ( parametric == 1 ? dimension : 0 );
                    const auto nb_read = content_.node_tags.size();
                    // Written as a subtraction so that an oversized count cannot overflow a sum.
                    // nb_read never exceeds nb_nodes, because every earlier block passed this same
                    // test.
                    if ( nb > nb_nodes - nb_read )
                    {
                        cursor_.fail( "node blocks hold more nodes than the ",
                            nb_nodes, " declared" );
                    }
                    // Without parametric values, a node needs at least 2 * 4 = 8 ASCII characters,
                    // or 8 * 4 = 32 bytes: an 8-byte tag and three 8-byte reals.
                    cursor_.require( nb, 2 * ( 1 + nb_coordinates ),
                        8 * ( 1 + nb_coordinates ), "nodes in a block" );
                    for ( std::uint64_t n = 0; n < nb; ++n )
                    {
                        const auto node_tag = cursor_.size();
                        if ( node_tag < min_tag || node_tag > max_tag )
                        {
                            cursor_.fail( "node tag ", node_tag,
                                " is outside the declared range [", min_tag,
                                ", ", max_tag, "]" );
                        }
                        // The value stored is the node's position in node_tags, which is also its
                        // position in node_points, since both arrays grow in the same order.
                        if ( !node_index_.insert( node_tag,
                                 static_cast< index_t >(
                                     content_.node_tags.size() ) ) )
                        {
                            cursor_.fail(
                                "node tag ", node_tag, " appears twice" );
                        }
                        content_.node_tags.push_back( node_tag );
                    }
                    // A block lists all of its tags first, then all of its coordinates, so the
                    // points are read in a second pass.
                    for ( std::uint64_t n = 0; n < nb; ++n )
                    {
                        Point< 3 > point;
                        for ( local_index_t axis = 0; axis < 3; ++axis )
                        {
                            // A NaN or an infinity would poison every
                            // geometric query on the model.
                            const auto coordinate = cursor_.real();
                            if ( !std::isfinite( coordinate ) )
                            {
                                // All tags of the block are already stored, so node_points.size()
                                // is the position of the node being read. With 10 points stored,
                                // node_tags[10] is that node's tag.
                                cursor_.fail( "node tag ",
                                    content_
                                        .node_tags[content_.node_points.size()],
                                    " has a non-finite coordinate" );
                            }
                            point.set_value( axis, coordinate );
                        }
                        for ( auto c = 3; c < nb_coordinates; ++c )
                        {
                            cursor_.real();
                        }
                        content_.node_points.push_back( point );
                    }
                }
                if ( content_.node_tags.size() != nb_nodes )
                {
                    cursor_.fail( "declares ", nb_nodes,
                        " nodes but its blocks hold ",
                        content_.node_tags.size() );
                }
                cursor_.expect_end( "Nodes" );
            }

            // Gives the node count for a supported linear type, and requires the type's dimension
            // to equal the block's dimension. A triangle (type 2) in a block on a curve is
            // rejected, for example. The default case does not return, so kind is never compared
            // while still holding -1.
            ElementKind element_kind(
                std::int32_t type, std::int32_t dimension )
            {
                ElementKind kind { -1, 0 };
                switch ( type )
                {
                case 15:
                    kind = { 0, 1 };
                    break;
                case 1:
                    kind = { 1, 2 };
                    break;
                case 2:
                    kind = { 2, 3 };
                    break;
                case 3:
                    kind = { 2, 4 };
                    break;
                case 4:
                    kind = { 3, 4 };
                    break;
                case 5:
                    kind = { 3, 8 };
                    break;
                case 6:
                    kind = { 3, 6 };
                    break;
                case 7:
                    kind = { 3, 5 };
                    break;
                default:
                    cursor_.fail( "element type ", type,
                        is_higher_order( type )
                            ? " is a higher-order element, which is not "
                              "supported"
                            : " is not supported",
                        ", only points (15), lines (1), triangles (2), "
                        "quadrangles (3), tetrahedra (4), hexahedra (5), "
                        "prisms (6) and pyramids (7) are read" );
                }
                if ( kind.dimension != dimension )
                {
                    cursor_.fail( "element type ", type, " cannot lie on a ",
                        ENTITY_KINDS[dimension] );
                }
                return kind;
            }

            void read_elements()
            {
                // The two unnamed sizes are the smallest and largest element tags, which are read
                // and not used.
                const auto nb_blocks = cursor_.size();
                const auto nb_elements = cursor_.size();
                cursor_.size();
                cursor_.size();
                cursor_.require( nb_blocks, 8, 20, "element blocks" );
                // The smallest element record, a point element, takes 4 ASCII characters or 16
                // bytes: two 8-byte tags.
                cursor_.require( nb_elements, 4, 16, "elements" );
                std::uint64_t nb_read { 0 };
                for ( std::uint64_t block = 0; block < nb_blocks; ++block )
                {
                    const auto dimension = cursor_.integer();
                    const auto tag = cursor_.integer();
                    const auto type = cursor_.integer();
                    const auto nb = cursor_.size();
                    // The entity is resolved before element_kind runs, so a bad dimension is
                    // reported before element_kind uses it to index ENTITY_KINDS.
                    auto& entity = block_entity( dimension, tag );
                    const auto kind = element_kind( type, dimension );
                    if ( nb > nb_elements - nb_read )
                    {
                        cursor_.fail( "element blocks hold more elements than "
                                      "the ",
                            nb_elements, " declared" );
                    }
                    // A block of triangles, for example, needs at least 2 * 4 = 8 characters or 8
                    // * 4 = 32 bytes per element.
                    cursor_.require( nb, 2 * ( 1 + kind.nb_nodes ),
                        8 * ( 1 + kind.nb_nodes ), "elements in a block" );
                    // Several blocks can add to one entity, so the check counts the nodes the
                    // entity already holds as well as this block's.
                    if ( entity.element_nodes.size() + nb * kind.nb_nodes
                        >= NO_ID )
                    {
                        cursor_.fail( ENTITY_KINDS[dimension], " ", tag,
                            " holds more element nodes than a mesh can "
                            "index" );
                    }
                    entity.element_nodes.reserve(
                        entity.element_nodes.size() + nb * kind.nb_nodes );
                    entity.element_offsets.reserve(
                        entity.element_offsets.size() + nb );
                    for ( std::uint64_t e = 0; e < nb; ++e )
                    {
                        read_element( entity, kind );
                    }
                    nb_read += nb;
                }
                if ( nb_read != nb_elements )
                {
                    cursor_.fail( "declares ", nb_elements,
                        " elements but its blocks hold ", nb_read );
                }
                cursor_.expect_end( "Elements" );
            }

            // Appends one element's node positions to the entity's flat node list. It then records
            // the list's new length as the element's end offset, so element i spans from the
            // previous offset (0 for the first element) up to offsets[i].
            void read_element( MshEntity& entity, const ElementKind& kind )
            {
                // The element tag is used only in error messages; repeated element tags are not
                // detected.
                const auto element_tag = cursor_.size();
                const auto first = entity.element_nodes.size();
                for ( index_t n = 0; n < kind.nb_nodes; ++n )
                {
                    const auto node_tag = cursor_.size();
                    const auto node = node_index_.find( node_tag );
                    if ( node == NO_ID )
                    {
                        cursor_.fail( "element ", element_tag,
                            " refers to unknown node tag ", node_tag );
                    }
                    // Only this element's own nodes, from first onward, are scanned. With at most
                    // 8 nodes per element, the quadratic scan stays small.
                    for ( auto previous = first;
                          previous < entity.element_nodes.size(); ++previous )
                    {
                        if ( entity.element_nodes[previous] == node )
                        {
                            cursor_.fail( "element ", element_tag,
                                " uses node ", node_tag, " twice" );
                        }
                    }
                    entity.element_nodes.push_back( node );
                }
                entity.element_offsets.push_back(
                    static_cast< index_t >( entity.element_nodes.size() ) );
            }

            MshCursor cursor_;
            MshContent content_;
            NodeTagIndex node_index_;
            // Each flag is set by once when its section starts, and is used for the duplicate,
            // order and presence checks.
            bool has_names_ { false };
            bool has_entities_ { false };
            bool has_nodes_ { false };
            bool has_elements_ { false };
        };
    } // namespace

    // Each call parses with a fresh parser, so no state is shared between files.
    MshContent parse_msh( std::string_view filename, std::string_view bytes )
    {
        return MshParser { filename, bytes }.parse();
    }
} // namespace quarn::detail
