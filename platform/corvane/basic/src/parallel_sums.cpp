#include <corvane/basic/parallel_sums.hpp>

#include <vector>

#include <corvane/basic/parallel_for.hpp>

namespace
{
    using quarn::index_t;

    // The blocks of [begin, end) in order, halving while a range holds more
    // than the grain (the lower half being the shorter one).
    void collect_blocks( index_t begin, index_t end,
        std::vector< std::array< index_t, 2 > >& blocks )
    {
        if ( end - begin > quarn::PARALLEL_SUMS_GRAIN )
        {
            const auto middle = begin + ( end - begin ) / 2;
            collect_blocks( begin, middle, blocks );
            collect_blocks( middle, end, blocks );
            return;
        }
        blocks.push_back( { begin, end } );
    }

    // Adds the blocks' sums of [begin, end) up along the same halving, the
    // upper half into the lower one; `next` walks the blocks in order.
    void add_up( index_t begin, index_t end, std::span< double > block_sums,
        std::size_t nb_sums, std::size_t& next, std::span< double > sums )
    {
        if ( end - begin > quarn::PARALLEL_SUMS_GRAIN )
        {
            const auto middle = begin + ( end - begin ) / 2;
            add_up( begin, middle, block_sums, nb_sums, next, sums );
            std::vector< double > upper( nb_sums, 0. );
            add_up( middle, end, block_sums, nb_sums, next, upper );
            for ( std::size_t k = 0; k < nb_sums; k++ )
            {
                sums[k] += upper[k];
            }
            return;
        }
        const auto block = block_sums.subspan( next * nb_sums, nb_sums );
        std::copy( block.begin(), block.end(), sums.begin() );
        next++;
    }
} // namespace

namespace quarn
{
    void parallel_block_sums( index_t size, std::span< double > sums,
        absl::FunctionRef< void( index_t, index_t, std::span< double > ) >
            block )
    {
        if ( size <= PARALLEL_SUMS_GRAIN )
        {
            block( 0, size, sums );
            return;
        }
        std::vector< std::array< index_t, 2 > > blocks;
        collect_blocks( 0, size, blocks );
        const auto nb_sums = sums.size();
        std::vector< double > block_sums( blocks.size() * nb_sums, 0. );
        parallel_for_blocks( static_cast< index_t >( blocks.size() ),
            [&]( index_t b )
            {
                block( blocks[b][0], blocks[b][1],
                    std::span< double > { block_sums }.subspan(
                        b * nb_sums, nb_sums ) );
            } );
        std::size_t next { 0 };
        add_up( 0, size, block_sums, nb_sums, next, sums );
    }
} // namespace quarn
