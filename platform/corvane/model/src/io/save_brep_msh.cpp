/*
 * Writes a BRep as a gmsh MSH 4.1 ASCII file, with each corner, line, surface and block written as
 * a model entity of dimension 0 to 3. BRepMshWriter does all checking, counting and node numbering
 * in its constructor, so a name or polygon the format cannot hold throws before save_brep_msh
 * calls write_file_atomically. write then emits the sections in the order MeshFormat,
 * PhysicalNames, Entities, Nodes, Elements. Unique vertex u becomes node u + 1, component vertices
 * with no unique vertex get tags above all unique ones, and each node is listed under the
 * lowest-dimension entity that holds it. MshTextWriter gathers the text and passes it to the
 * stream in large chunks.
 */
#include <corvane/model/io/save_brep_msh.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/detail/write_file_atomically.hpp>

namespace quarn
{
    namespace
    {
        // Owner dimension of a unique vertex that no component has claimed yet; real dimensions
        // run 0 to 3, so 4 cannot collide with one.
        constexpr std::uint8_t NO_OWNER { 4 };

        // Text output through one growing buffer: numbers by to_chars,
        // whose shortest form reads back to the same double.
        class MshTextWriter
        {
        public:
            // Holds the stream by reference, so the stream must outlive the writer.
            explicit MshTextWriter( std::ostream& out )
                : out_( out )
            {
            }
            // Writes whatever is still buffered, so all text reaches the stream when the writer
            // leaves scope at the end of BRepMshWriter::write.
            ~MshTextWriter()
            {
                flush();
            }
            // Copying is disabled because a copy would hold its own buffer of the same text and
            // flush it to the same stream a second time.
            MshTextWriter( const MshTextWriter& ) = delete;
            MshTextWriter& operator=( const MshTextWriter& ) = delete;

            // Takes integers and doubles; the non-template overloads below are chosen for strings,
            // chars and points. to_chars fills a stack array, and only the written prefix is
            // appended, so 2.5 appends the three characters 2.5.
            template < typename T >
            MshTextWriter& operator<<( T value )
            {
                std::array< char, 32 > digits;
                const auto end = std::to_chars(
                    digits.data(), digits.data() + digits.size(), value )
                                     .ptr;
                buffer_.append( digits.data(),
                    static_cast< std::size_t >( end - digits.data() ) );
                maybe_flush();
                return *this;
            }
            MshTextWriter& operator<<( std::string_view text )
            {
                buffer_.append( text );
                maybe_flush();
                return *this;
            }
            MshTextWriter& operator<<( const char* text )
            {
                return *this << std::string_view { text };
            }
            MshTextWriter& operator<<( char c )
            {
                buffer_.push_back( c );
                return *this;
            }
            MshTextWriter& operator<<( const Point< 3 >& point )
            {
                return *this << point.value( 0 ) << ' ' << point.value( 1 )
                             << ' ' << point.value( 2 );
            }

            void flush()
            {
                out_.write( buffer_.data(),
                    static_cast< std::streamsize >( buffer_.size() ) );
                buffer_.clear();
            }

        private:
            void maybe_flush()
            {
                // Flushes once the buffer passes 1 << 20 = 1048576 bytes, which keeps memory
                // bounded on large meshes while keeping each stream write large. The char overload
                // skips this check, so the next number or string triggers it.
                if ( buffer_.size() > ( 1u << 20 ) )
                {
                    flush();
                }
            }

            std::ostream& out_;
            std::string buffer_;
        };

        // The node written for each component mesh vertex, and the nodes
        // each entity lists in $Nodes.
        struct NodeTable
        {
            // Per dimension, per component, the node tag of each vertex.
            std::array< std::vector< std::vector< std::uint64_t > >, 4 >
                vertex_nodes;
            // Per unique vertex: the owning entity and the point.
            std::vector< std::uint8_t > owner_dimension;
            std::vector< index_t > owner_entity;
            std::vector< Point< 3 > > points;
            // Number of nodes in $Nodes: unique vertices some component claimed, plus every extra
            // node.
            std::uint64_t nb_nodes { 0 };
            // Starts at UINT64_MAX so the first std::min replaces it; number_nodes resets it to 0
            // when there is no node at all.
            std::uint64_t min_tag { UINT64_MAX };
            std::uint64_t max_tag { 0 };
        };

        // The constructor gathers everything write needs, and write is const, so it may run on any
        // stream afterwards. The writer keeps a reference to the BRep, which must stay alive and
        // unchanged between construction and write.
        class BRepMshWriter
        {
        public:
            explicit BRepMshWriter( const BRep& brep )
                : brep_( brep )
            {
                // Names are checked before any mesh is walked, so a bad name is reported first.
                check_names();
                // Entity tags must exist before write_boundaries looks up boundary ids. Every
                // later loop walks the ranges in this same order, because tags are positions in
                // it.
                index_components( brep_.corners(), 0 );
                index_components( brep_.lines(), 1 );
                index_components( brep_.surfaces(), 2 );
                index_components( brep_.blocks(), 3 );
                // Runs before number_nodes and throws on a polygon that is neither a triangle nor
                // a quadrangle.
                count_elements();
                number_nodes();
            }

            void write( std::ostream& out ) const
            {
                MshTextWriter writer { out };
                // Version 4.1, file type 0 for ASCII, data size 8.
                writer << "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
                // $PhysicalNames is left out entirely when no component is named.
                write_physical_names( writer );
                write_entities( writer );
                write_nodes( writer );
                write_elements( writer );
            }

        private:
            void check_names() const
            {
                const auto check = [this]( const auto& components )
                {
                    for ( const auto& component : components )
                    {
                        // Names are written inside double quotes on one line of $PhysicalNames, so
                        // a quote or a line break inside a name would break that line.
                        if ( component.name().find_first_of( "\"\n\r" )
                            != std::string_view::npos )
                        {
                            throw CorvaneException { "[save_brep_msh] The "
                                                     "name of component ",
                                component.id().string(),
                                " holds a double quote or a line break, "
                                "which MSH cannot store." };
                        }
                    }
                };
                check( brep_.corners() );
                check( brep_.lines() );
                check( brep_.surfaces() );
                check( brep_.blocks() );
            }

            // Gives each component a 1-based tag from its position, keyed by uuid: the third
            // surface gets tag 3 in tags_[2]. Tags restart at 1 for each dimension.
            template < typename Range >
            void index_components( const Range& components, index_t dimension )
            {
                index_t tag { 0 };
                for ( const auto& component : components )
                {
                    tags_[dimension].emplace( component.id(), ++tag );
                }
            }

            // Checks the element kinds the format can hold, and counts the
            // entity blocks and elements of $Elements.
            void count_elements()
            {
                for ( const auto& corner : brep_.corners() )
                {
                    // Each corner vertex becomes one point element, so a corner with no vertex
                    // adds no block.
                    add_block( corner.mesh().nb_vertices() );
                }
                for ( const auto& line : brep_.lines() )
                {
                    add_block( line.mesh().nb_edges() );
                }
                for ( const auto& surface : brep_.surfaces() )
                {
                    const auto& mesh = surface.mesh();
                    // counts[0] holds triangles and counts[1] quadrangles, indexed by size - 3
                    // once size is known to be 3 or 4.
                    std::array< std::uint64_t, 2 > counts {};
                    for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                    {
                        const auto size = mesh.nb_polygon_vertices( p );
                        if ( size != 3 && size != 4 )
                        {
                            throw CorvaneException { "[save_brep_msh] Surface ",
                                surface.id().string(), " has a polygon of ",
                                size,
                                " vertices; MSH holds triangles and "
                                "quadrangles only." };
                        }
                        ++counts[size - 3];
                    }
                    // Triangles and quadrangles go into separate element blocks, matching the two
                    // passes write_elements makes through write_polygons.
                    add_block( counts[0] );
                    add_block( counts[1] );
                }
                for ( const auto& block : brep_.blocks() )
                {
                    // One block per polyhedron kind present in the block, the same kinds
                    // write_elements writes.
                    for ( const auto count : polyhedron_counts( block ) )
                    {
                        add_block( count );
                    }
                }
            }

            // Polyhedra per kind, in the order of PolyhedronType.
            static std::array< std::uint64_t, 4 > polyhedron_counts(
                const Block3D& block )
            {
                std::array< std::uint64_t, 4 > counts {};
                const auto& mesh = block.mesh();
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    // The enum value is used as the array index, so polyhedron_type must return
                    // values 0 to 3 to stay inside the four counts.
                    ++counts[static_cast< std::size_t >(
                        mesh.polyhedron_type( p ) )];
                }
                return counts;
            }

            void add_block( std::uint64_t nb_elements )
            {
                // Empty blocks are not counted because write_elements skips them, and the header
                // counts must match the blocks actually written.
                if ( nb_elements > 0 )
                {
                    ++nb_element_blocks_;
                    nb_elements_ += nb_elements;
                }
            }

            void number_nodes()
            {
                // Sizes the tables by unique vertex, then lets components claim vertices; claiming
                // must finish before the counting loop below.
                const auto nb_unique = brep_.nb_unique_vertices();
                nodes_.owner_dimension.assign( nb_unique, NO_OWNER );
                nodes_.owner_entity.assign( nb_unique, NO_ID );
                nodes_.points.resize( nb_unique );
                number_component_nodes( brep_.corners(), 0 );
                number_component_nodes( brep_.lines(), 1 );
                number_component_nodes( brep_.surfaces(), 2 );
                number_component_nodes( brep_.blocks(), 3 );
                // Unique vertices no component holds have no node.
                for ( index_t u = 0; u < nb_unique; ++u )
                {
                    if ( nodes_.owner_dimension[u] != NO_OWNER )
                    {
                        ++nodes_.nb_nodes;
                        nodes_.min_tag = std::min< std::uint64_t >(
                            nodes_.min_tag, u + 1 );
                        nodes_.max_tag = u + 1;
                    }
                }
                // Extra tags start above nb_unique and rise in push order, so the last one is the
                // maximum and exceeds every unique tag. The front is still compared with min_tag
                // because no unique vertex may have been claimed.
                nodes_.nb_nodes += extra_nodes_.size();
                if ( !extra_nodes_.empty() )
                {
                    nodes_.min_tag
                        = std::min( nodes_.min_tag, extra_nodes_.front().tag );
                    nodes_.max_tag = extra_nodes_.back().tag;
                }
                // With no node, min_tag would stay UINT64_MAX; the header then reads 0 0 0 0
                // instead.
                if ( nodes_.nb_nodes == 0 )
                {
                    nodes_.min_tag = 0;
                }
            }

            // Components are visited by increasing dimension, then in
            // order, so the first to claim a unique vertex is the
            // lowest-dimension one, as gmsh classifies nodes.
            template < typename Range >
            void number_component_nodes(
                const Range& components, index_t dimension )
            {
                // 0-based position of the component within its dimension, stored as its node
                // owner; its entity tag is entity + 1.
                index_t entity { 0 };
                for ( const auto& component : components )
                {
                    const auto& mesh = component.mesh();
                    const auto id = component.component_id();
                    std::vector< std::uint64_t > vertex_nodes(
                        mesh.nb_vertices() );
                    for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                    {
                        // A vertex with no unique vertex cannot share a node, so it gets its own
                        // tag after all unique ones. Example: with 10 unique vertices, the first
                        // such vertex gets tag 11 and the next 12.
                        const auto u = brep_.unique_vertex( { id, v } );
                        if ( u == NO_ID )
                        {
                            const std::uint64_t tag = brep_.nb_unique_vertices()
                                + extra_nodes_.size() + 1;
                            extra_nodes_.push_back(
                                { tag, dimension, entity, mesh.point( v ) } );
                            vertex_nodes[v] = tag;
                            continue;
                        }
                        // Node tags are 1-based: unique vertex 0 is node 1.
                        vertex_nodes[v] = std::uint64_t { u } + 1;
                        // Only the first claim is kept, so later components reuse the node and its
                        // point; a vertex shared by a corner and a line is listed under the
                        // corner.
                        if ( nodes_.owner_dimension[u] == NO_OWNER )
                        {
                            nodes_.owner_dimension[u]
                                = static_cast< std::uint8_t >( dimension );
                            nodes_.owner_entity[u] = entity;
                            nodes_.points[u] = mesh.point( v );
                        }
                    }
                    // Stored in visit order, so vertex_nodes[d][i] belongs to the i-th component
                    // of dimension d, which write_elements relies on when it maps local vertices
                    // to tags.
                    nodes_.vertex_nodes[dimension].push_back(
                        std::move( vertex_nodes ) );
                    ++entity;
                }
            }

            void write_physical_names( MshTextWriter& writer ) const
            {
                // The count heads the section, so it is taken in a separate pass before any entry
                // is written.
                const auto nb_named = count_named( brep_.corners() )
                    + count_named( brep_.lines() )
                    + count_named( brep_.surfaces() )
                    + count_named( brep_.blocks() );
                if ( nb_named == 0 )
                {
                    return;
                }
                writer << "$PhysicalNames\n" << nb_named << '\n';
                write_named( writer, brep_.corners(), 0 );
                write_named( writer, brep_.lines(), 1 );
                write_named( writer, brep_.surfaces(), 2 );
                write_named( writer, brep_.blocks(), 3 );
                writer << "$EndPhysicalNames\n";
            }

            template < typename Range >
            static index_t count_named( const Range& components )
            {
                index_t count { 0 };
                for ( const auto& component : components )
                {
                    count += component.name().empty() ? 0 : 1;
                }
                return count;
            }

            // Each named component is the only entity of a physical group
            // with the component's own tag.
            template < typename Range >
            static void write_named( MshTextWriter& writer,
                const Range& components, index_t dimension )
            {
                index_t tag { 0 };
                for ( const auto& component : components )
                {
                    // Incremented before the name test, so unnamed components still use up their
                    // position and each tag equals the one in tags_.
                    ++tag;
                    if ( !component.name().empty() )
                    {
                        // One line per name: dimension, physical tag and quoted name; a second
                        // line named inlet writes 1 2 "inlet".
                        writer << dimension << ' ' << tag << " \""
                               << component.name() << "\"\n";
                    }
                }
            }

            template < typename Component >
            static void write_physical_tag(
                MshTextWriter& writer, const Component& component, index_t tag )
            {
                // Unnamed components list zero physical tags; named ones list one physical tag
                // equal to their entity tag, matching the groups written by write_named.
                if ( component.name().empty() )
                {
                    writer << " 0";
                    return;
                }
                writer << " 1 " << tag;
            }

            template < typename Component >
            void write_box(
                MshTextWriter& writer, const Component& component ) const
            {
                // Written as min x y z then max x y z; an empty mesh writes six zeros.
                const auto box = component.mesh().bounding_box();
                if ( box.is_empty() )
                {
                    writer << "0 0 0 0 0 0";
                    return;
                }
                writer << box.min() << ' ' << box.max();
            }

            template < typename BoundaryRange >
            void write_boundaries( MshTextWriter& writer,
                const BoundaryRange& boundaries, index_t dimension ) const
            {
                // Boundary count, then their tags. Boundaries are one dimension lower, hence
                // tags_[dimension - 1], and at requires every boundary to have been indexed there.
                writer << ' ' << boundaries.size();
                for ( const auto& boundary : boundaries )
                {
                    writer << ' ' << tags_[dimension - 1].at( boundary.id() );
                }
            }

            void write_entities( MshTextWriter& writer ) const
            {
                // Entity counts per dimension. Each entity line then holds its tag, its geometry,
                // its physical tags and, above dimension 0, its bounding entities.
                writer << "$Entities\n"
                       << brep_.nb_corners() << ' ' << brep_.nb_lines() << ' '
                       << brep_.nb_surfaces() << ' ' << brep_.nb_blocks()
                       << '\n';
                index_t tag { 0 };
                for ( const auto& corner : brep_.corners() )
                {
                    const auto& mesh = corner.mesh();
                    // A corner entity stores one point: its first mesh vertex, or a default Point
                    // when its mesh has none.
                    writer << ++tag << ' '
                           << ( mesh.nb_vertices() > 0 ? mesh.point( 0 )
                                                       : Point< 3 > {} );
                    write_physical_tag( writer, corner, tag );
                    writer << '\n';
                }
                // Entity tags restart for each dimension, as in index_components.
                tag = 0;
                for ( const auto& line : brep_.lines() )
                {
                    writer << ++tag << ' ';
                    write_box( writer, line );
                    write_physical_tag( writer, line, tag );
                    write_boundaries( writer, brep_.boundaries( line ), 1 );
                    writer << '\n';
                }
                tag = 0;
                for ( const auto& surface : brep_.surfaces() )
                {
                    writer << ++tag << ' ';
                    write_box( writer, surface );
                    write_physical_tag( writer, surface, tag );
                    write_boundaries( writer, brep_.boundaries( surface ), 2 );
                    writer << '\n';
                }
                tag = 0;
                for ( const auto& block : brep_.blocks() )
                {
                    writer << ++tag << ' ';
                    write_box( writer, block );
                    write_physical_tag( writer, block, tag );
                    write_boundaries( writer, brep_.boundaries( block ), 3 );
                    writer << '\n';
                }
                writer << "$EndEntities\n";
            }

            void write_nodes( MshTextWriter& writer ) const
            {
                // Bucket the nodes by owning entity, in increasing tag
                // order within each.
                std::array< std::vector< std::vector< std::uint64_t > >, 4 >
                    owned;
                // Sized per component so every owner_entity and extra entity index from
                // number_component_nodes fits.
                owned[0].resize( brep_.nb_corners() );
                owned[1].resize( brep_.nb_lines() );
                owned[2].resize( brep_.nb_surfaces() );
                owned[3].resize( brep_.nb_blocks() );
                std::vector< Point< 3 > > extra_points;
                // Unique vertices are scanned in increasing u, so each bucket's unique tags are
                // sorted; extras are appended afterwards, are all larger and also rise, so every
                // bucket ends sorted.
                for ( index_t u = 0; u < nodes_.owner_dimension.size(); ++u )
                {
                    const auto dimension = nodes_.owner_dimension[u];
                    if ( dimension != NO_OWNER )
                    {
                        owned[dimension][nodes_.owner_entity[u]].push_back(
                            std::uint64_t { u } + 1 );
                    }
                }
                for ( const auto& extra : extra_nodes_ )
                {
                    owned[extra.dimension][extra.entity].push_back( extra.tag );
                }
                // Entities without nodes get no block, so the block count is taken before the
                // header.
                std::uint64_t nb_blocks { 0 };
                for ( const auto& entities : owned )
                {
                    for ( const auto& nodes : entities )
                    {
                        nb_blocks += nodes.empty() ? 0 : 1;
                    }
                }
                const auto nb_unique = brep_.nb_unique_vertices();
                writer << "$Nodes\n"
                       << nb_blocks << ' ' << nodes_.nb_nodes << ' '
                       << nodes_.min_tag << ' ' << nodes_.max_tag << '\n';
                for ( index_t dimension = 0; dimension < 4; ++dimension )
                {
                    for ( index_t entity = 0; entity < owned[dimension].size();
                          ++entity )
                    {
                        const auto& nodes = owned[dimension][entity];
                        if ( nodes.empty() )
                        {
                            continue;
                        }
                        // Block header: entity dimension, entity tag (index + 1), 0 for no
                        // parametric coordinates, node count. All tags of the block are listed
                        // before all its coordinates.
                        writer << dimension << ' ' << entity + 1 << " 0 "
                               << nodes.size() << '\n';
                        for ( const auto node : nodes )
                        {
                            writer << node << '\n';
                        }
                        for ( const auto node : nodes )
                        {
                            // Tags up to nb_unique index points directly; tag nb_unique + k + 1 is
                            // extra_nodes_[k]. Example: with 10 unique vertices, tag 12 reads
                            // extra_nodes_[1].
                            writer << ( node <= nb_unique
                                    ? nodes_.points[node - 1]
                                    : extra_nodes_[node - nb_unique - 1].point )
                                   << '\n';
                        }
                    }
                }
                writer << "$EndNodes\n";
            }

            void write_elements( MshTextWriter& writer ) const
            {
                // Header: blocks, elements, then minimum and maximum element tag. Element tags run
                // from 1 to nb_elements_ without gaps, so the minimum is 1, or 0 when there is no
                // element.
                writer << "$Elements\n"
                       << nb_element_blocks_ << ' ' << nb_elements_ << ' '
                       << ( nb_elements_ > 0 ? 1 : 0 ) << ' ' << nb_elements_
                       << '\n';
                std::uint64_t element { 0 };
                index_t entity { 0 };
                // Each corner vertex is written as a point element, gmsh type 15, on its own node.
                // entity is raised before the empty check so it stays equal to the corner's tag.
                for ( const auto& nodes : nodes_.vertex_nodes[0] )
                {
                    ++entity;
                    if ( nodes.empty() )
                    {
                        continue;
                    }
                    writer << "0 " << entity << " 15 " << nodes.size() << '\n';
                    for ( const auto node : nodes )
                    {
                        writer << ++element << ' ' << node << '\n';
                    }
                }
                entity = 0;
                for ( const auto& line : brep_.lines() )
                {
                    // entity is post-incremented, so from here on it holds the 1-based tag written
                    // in the block header.
                    const auto& nodes = nodes_.vertex_nodes[1][entity++];
                    const auto& mesh = line.mesh();
                    if ( mesh.nb_edges() == 0 )
                    {
                        continue;
                    }
                    // gmsh type 1 is the two-node line.
                    writer << "1 " << entity << " 1 " << mesh.nb_edges()
                           << '\n';
                    for ( index_t e = 0; e < mesh.nb_edges(); ++e )
                    {
                        const auto& vertices = mesh.edge_vertices( e );
                        // Edge vertices are indices local to the line's mesh, turned into node
                        // tags through nodes.
                        writer << ++element << ' ' << nodes[vertices[0]] << ' '
                               << nodes[vertices[1]] << '\n';
                    }
                }
                entity = 0;
                for ( const auto& surface : brep_.surfaces() )
                {
                    const auto& nodes = nodes_.vertex_nodes[2][entity++];
                    // Triangles then quadrangles, one block each, as counted in count_elements;
                    // element is passed by reference so numbering continues across blocks.
                    for ( const local_index_t size : { 3, 4 } )
                    {
                        write_polygons( writer, surface.mesh(), nodes, entity,
                            size, element );
                    }
                }
                entity = 0;
                for ( const auto& block : brep_.blocks() )
                {
                    const auto& nodes = nodes_.vertex_nodes[3][entity++];
                    const auto& mesh = block.mesh();
                    // Recounted so each block header can state its count before its elements are
                    // written.
                    const auto counts = polyhedron_counts( block );
                    // Fixed order of kinds; for each kind all polyhedra are scanned again and only
                    // that kind is kept, so elements are grouped by kind.
                    for ( const auto type :
                        { PolyhedronType::tetrahedron, PolyhedronType::hexahedron,
                            PolyhedronType::prism, PolyhedronType::pyramid } )
                    {
                        const auto count
                            = counts[static_cast< std::size_t >( type )];
                        if ( count == 0 )
                        {
                            continue;
                        }
                        // gmsh's element types 4 to 7 number their
                        // vertices as our tables do.
                        writer << "3 " << entity << ' '
                               << msh_element_type( type ) << ' ' << count
                               << '\n';
                        for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                        {
                            if ( mesh.polyhedron_type( p ) != type )
                            {
                                continue;
                            }
                            writer << ++element;
                            for ( const auto vertex :
                                mesh.polyhedron_vertices( p ) )
                            {
                                writer << ' ' << nodes[vertex];
                            }
                            writer << '\n';
                        }
                    }
                }
                writer << "$EndElements\n";
            }

            // gmsh codes: 4 tetrahedron, 5 hexahedron, 6 prism, 7 pyramid; of the kinds
            // write_elements passes, only hexahedron reaches the default branch.
            static int msh_element_type( PolyhedronType type )
            {
                switch ( type )
                {
                case PolyhedronType::tetrahedron:
                    return 4;
                case PolyhedronType::prism:
                    return 6;
                case PolyhedronType::pyramid:
                    return 7;
                default:
                    return 5;
                }
            }

            static void write_polygons( MshTextWriter& writer,
                const SurfaceMesh< 3 >& mesh,
                const std::vector< std::uint64_t >& nodes, index_t entity,
                local_index_t size, std::uint64_t& element )
            {
                // Counted first because the block header precedes its elements.
                std::uint64_t count { 0 };
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    count += mesh.nb_polygon_vertices( p ) == size ? 1 : 0;
                }
                if ( count == 0 )
                {
                    return;
                }
                // gmsh type 2 is the three-node triangle and type 3 the four-node quadrangle.
                writer << "2 " << entity << ' ' << ( size == 3 ? 2 : 3 ) << ' '
                       << count << '\n';
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    if ( mesh.nb_polygon_vertices( p ) != size )
                    {
                        continue;
                    }
                    writer << ++element;
                    for ( local_index_t v = 0; v < size; ++v )
                    {
                        // polygon_vertex gives a vertex index local to the surface mesh, turned
                        // into a node tag through nodes.
                        writer << ' ' << nodes[mesh.polygon_vertex( { p, v } )];
                    }
                    writer << '\n';
                }
            }

            // A node for a component vertex that has no unique vertex: its tag above nb_unique,
            // the entity (dimension and 0-based index) that lists it in $Nodes, and its point.
            struct ExtraNode
            {
                std::uint64_t tag;
                index_t dimension;
                index_t entity;
                Point< 3 > point;
            };

            const BRep& brep_;
            // Per dimension, component uuid to 1-based entity tag.
            std::array< absl::flat_hash_map< uuid, index_t >, 4 > tags_;
            NodeTable nodes_;
            std::vector< ExtraNode > extra_nodes_;
            // Filled by count_elements and written in the $Elements header.
            std::uint64_t nb_element_blocks_ { 0 };
            std::uint64_t nb_elements_ { 0 };
        };
    } // namespace

    void save_brep_msh( const BRep& brep, std::string_view filename )
    {
        // The writer is built fully first, so the checks in its constructor throw before
        // write_file_atomically is called.
        const BRepMshWriter writer { brep };
        detail::write_file_atomically( "save_brep_msh", filename, false,
            [&writer]( std::ostream& out ) { writer.write( out ); } );
    }
} // namespace quarn
