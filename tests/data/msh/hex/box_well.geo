// A box crossed by a vertical well: a curve inside the volume whose end
// points are corners of the model.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Point(100) = {0.5, 0.5, 0.2};
Point(101) = {0.5, 0.5, 0.8};
Line(100) = {100, 101};
Curve{100} In Volume{1};
Mesh.MeshSizeMax = 0.1;
