// A box holding embedded entities: a curve and a square inside the volume,
// and a point inside the bottom face. None of them bounds anything.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Point(100) = {0.25, 0.25, 0.2};
Point(101) = {0.25, 0.25, 0.8};
Line(100) = {100, 101};
Rectangle(100) = {0.5, 0.3, 0.5, 0.3, 0.4};
Point(200) = {0.7, 0.3, 0};
Curve{100} In Volume{1};
Surface{100} In Volume{1};
Point{200} In Surface{5};
Mesh.MeshSizeMax = 0.25;
