// A box whose sides the hexahedral size 0.25 divides: 4 x 3 x 2 cells.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 0.75, 0.5};
Mesh.MeshSizeMax = 0.08;
